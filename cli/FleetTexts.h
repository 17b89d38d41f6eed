#pragma once

// Numbers of the texts of calyra-cli fleet in the string table (English built into the engine's
// table, the bundles translate them).
enum EFleetText : int {
    TXT_FLEET_LOCAL = 540, // "local module"
    TXT_FLEET_READING = 541, // "Reading the nodes"
    TXT_FLEET_STATE_UNWRITABLE = 542, // "The network's snapshot or journal cannot be kept: %s"
    TXT_FLEET_NO_SUCH_NODE = 543, // "No node %s in the network: give a MAC or an address that the search lists."
    TXT_FLEET_DONE = 544, // "done: verified and found again"
    TXT_FLEET_FAILED = 545, // "failed: %s"
    TXT_FLEET_NOT_ANSWERING = 546, // "not answering"
    TXT_FLEET_NOT_FOUND = 547, // "not found after the change, not even on the old settings"
    TXT_FLEET_NODE_LINE = 548, // "%s: %s"
    TXT_FLEET_RUNNING = 549, // "Changing the network"
    TXT_FLEET_SUMMARY = 550, // "%d of %d module(s) done; snapshot and journal in %s"
    TXT_FLEET_SNAPSHOT = 551, // "Snapshot of %d module(s) kept in %s"
    TXT_FLEET_WOULD_STRAND = 552, // "The network changes, but %s would stay on the old one, out of reach: give them in --nodes too, or leave --nodes out."
    TXT_FLEET_NO_SNAPSHOT = 553, // "No snapshot of a network: %s (take one with calyra-cli fleet snapshot or fleet write)."
    TXT_FLEET_NOTHING_TO_RESUME = 554, // "The last run in %s has ended: nothing to resume."
};
