// The main window's "Find": the ports searched for the module, and what is done with the result.
#include "CalyraDlg.h"
#include "CmdConfigDialog.h"
#include "CommSettings.h"
#include "Engine.h"
#include "FindDialog.h"
#include "PortPinning.h"
#include "PortProbe.h"
#include "Texts.h"
#include "UiText.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

void CCalyraDlg::OnFind() {
    if (engine->IsOpen()) return;
    // The ports as the list shows them, each with its adapter.
    std::vector<SProbeTarget> targets;
    for (const SPortItem& p : comm->Ports()) {
        SProbeTarget t;
        t.port = p.name.toStdString();
        t.portNumber = CCommSettings::PortNumberOf(p.name);
        t.device = p.device.toStdString();
        t.adapter = p.label.toStdString();
        t.byId = SerialByIdLink(t.device);
        targets.push_back(std::move(t));
    }
    CFindDialog dialog(this, std::move(targets));
    const int result = runFind ? runFind(dialog) : (dialog.Start(), dialog.exec());
    if (result != QDialog::Accepted || dialog.Choice() == CFindDialog::CHOICE_NONE) return;
    UseFound(dialog.Chosen(), dialog.Choice() == CFindDialog::CHOICE_DOWNLOAD);
}

bool CCalyraDlg::UseFound(const SProbeOutcome& found, bool download) {
    if (engine->IsOpen()) OnOpenCom(); // closes it
    const QString name = QString::fromStdString(found.target.port);
    if (!comm->ApplyFoundLine(name, found.line.baud, found.line.parity, found.line.stopBits)) return false;
    AppendLog(QString::fromStdString(FormatText(TXT_FIND_USED, {found.target.port, LineText(found.line)})));
    OnOpenCom();
    if (!engine->IsOpen()) return false;
    if (download) {
        // The module waits in its boot loader: the download goes without the restart step.
        consolePage->RestartBox()->setChecked(false);
        configTabs->setCurrentWidget(consolePage);
        consolePage->UpgradeButton()->setFocus();
    }
    return true;
}
