# bash completion for calyra-cli: commands, options, their values, ports and files.
_calyra_cli() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -n = || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    local commands="ports find read diff write restart factory search remote flash send provision records fleet help"
    local options="--port --baud --data-bits --parity --stop-bits --timeout --retries --json --quiet
        --verbose --log --help --version --csv --hex --no-restart --no-enter --restore --wait
        --handshake-wait --units --poll --records --station --nodes"

    # The value of the option before the cursor.
    case $prev in
        -p | --port)
            # The ports calyra-cli lists (it never opens one to list it): COM names and devices.
            local ports
            ports=$(calyra-cli ports 2>/dev/null | awk 'NR > 1 { print $1; print $2 }')
            COMPREPLY=($(compgen -W "auto $ports" -- "$cur"))
            return ;;
        -b | --baud)
            COMPREPLY=($(compgen -W "1200 2400 4800 9600 19200 38400 57600 115200 230400" -- "$cur"))
            return ;;
        --data-bits) COMPREPLY=($(compgen -W "5 6 7 8" -- "$cur")); return ;;
        --parity) COMPREPLY=($(compgen -W "none odd even mark space" -- "$cur")); return ;;
        --stop-bits) COMPREPLY=($(compgen -W "1 1.5 2" -- "$cur")); return ;;
        --log | --records)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --timeout | --retries | --wait | --handshake-wait | --units | --poll | --station | --nodes)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    # The command and the words after it, options and their values left out.
    local i command="" taken=()
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -p | --port | -b | --baud | --data-bits | --parity | --stop-bits | --timeout | --retries | \
                --log | --wait | --handshake-wait | --units | --poll | --records | --station | --nodes)
                ((i++)) ;;
            -*) ;;
            *) if [[ -z $command ]]; then command=${words[i]}; else taken+=("${words[i]}"); fi ;;
        esac
    done
    case $command in
        "") COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        help) [[ ${#taken[@]} -eq 0 ]] && COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        diff | write | flash | provision)
            [[ ${#taken[@]} -eq 0 ]] && COMPREPLY=($(compgen -f -- "$cur")) ;;
        remote)
            if [[ ${#taken[@]} -eq 1 ]]; then
                COMPREPLY=($(compgen -W "read diff write restart factory" -- "$cur"))
            elif [[ ${#taken[@]} -eq 2 && ${taken[1]} =~ ^(diff|write)$ ]]; then
                COMPREPLY=($(compgen -f -- "$cur"))
            fi ;;
        fleet)
            if [[ ${#taken[@]} -eq 0 ]]; then
                COMPREPLY=($(compgen -W "snapshot diff write resume rollback" -- "$cur"))
            elif [[ ${#taken[@]} -eq 1 && ${taken[0]} =~ ^(diff|write|rollback)$ ]]; then
                COMPREPLY=($(compgen -f -- "$cur"))
            fi ;;
    esac
}
complete -o filenames -o bashdefault -F _calyra_cli calyra-cli
