// The parameter-set model: which values go to a module, compared as a save compares.
#include "ParamSet.h"

#include <gtest/gtest.h>

namespace {
// Reduces records to their type codes in order, so an export can be compared with a list of codes.
std::vector<int> Codes(const std::vector<SCmdItem>& records) {
    std::vector<int> out;
    for (const SCmdItem& r : records)
        out.push_back(r.type);
    return out;
}
// Reduces differences to their codes in order, so the write order can be compared.
std::vector<int> Codes(const std::vector<SParamDifference>& diffs) {
    std::vector<int> out;
    for (const SParamDifference& d : diffs)
        out.push_back(d.code);
    return out;
}
} // namespace

// Each case sets the node type, TYP. TYP 0 drops NID, the node address. Leaving the link key out
// drops TLK. MID and the software version are never exported. The output order PAR, TYP, PID, NID,
// TLK does not follow the order the set was built in.
TEST(ParamSetTest, ExportLeavesOutACoordinatorsAddressTheLinkKeyAndWhatCannotBeWritten) {
    struct SCase {
        const char* type;
        bool withLinkKey;
        std::vector<int> codes;
    };
    const std::vector<SCase> cases = {
        {"0", true, {PT_PAR, PT_TYP, PT_PID, PT_TLK}},
        {"1", true, {PT_PAR, PT_TYP, PT_PID, PT_NID, PT_TLK}},
        {"2", false, {PT_PAR, PT_TYP, PT_PID, PT_NID}},
    };
    for (const SCase& c : cases) {
        CParamSet set({{PT_TLK, "00"}, {PT_NID, "300"}, {PT_PID, "4660"}, {PT_TYP, c.type}, {PT_PAR, "1"},
                       {PT_MID, "0011223344556677"}, {PT_SOFT_VERSION, "V1"}});
        EXPECT_EQ(Codes(set.ExportRecords(c.withLinkKey)), c.codes) << c.type;
    }
}

TEST(ParamSetTest, WritesOverAModuleAreWhatDiffersAsASaveCompares) {
    const CParamSet module({{PT_TYP, "0"}, {PT_PID, "4660"}, {PT_KEY, "ABCDEF"}, {PT_CHA, "11\r\n"}, {PT_NID, "0"}});
    // Letter case and line ends are no difference; a value the module lacks is one.
    const CParamSet file({{PT_PID, "4660"}, {PT_KEY, "abcdef"}, {PT_CHA, "11"}, {PT_ITV, "20"}, {PT_NID, "5"}});
    // The module is TYP 0, so the file's NID of 5 is not written. CHA "11\r\n" equals "11" and
    // "ABCDEF" equals "abcdef". ITV is missing on the module, so its before value is empty.
    const std::vector<SParamDifference> diffs = file.WritesOver(module, true);
    EXPECT_EQ(Codes(diffs), std::vector<int>{PT_ITV}) << "the module is a coordinator: no node address";
    EXPECT_EQ(diffs[0].before, "");
    EXPECT_EQ(diffs[0].now, "20");
    // The file makes it a router: its node address goes with it, after the type.
    CParamSet router = file;
    // Setting TYP to 1 puts TYP first, then ITV, then NID: the node address follows the type
    // change.
    router.Set(PT_TYP, "1");
    EXPECT_EQ(Codes(router.WritesOver(module, true)), (std::vector<int>{PT_TYP, PT_ITV, PT_NID}));
}

// A value can be in the module's range without being offered: DM0 with "5" and DM0 + 4 with "1".
// DM0 + 3 with "6", CHA "27", NID "0" and the short key "0102" are neither offered nor in range.
TEST(ParamSetTest, PinModesAModuleHoldsAreInRangeEvenWhereTheListsDoNotOfferThem) {
    struct SCase {
        int code;
        const char* value;
        bool offered, inRange;
    };
    const std::vector<SCase> cases = {
        {PT_DM0, "1", true, true},      {PT_DM0, "5", false, true}, {PT_DM0 + 4, "1", false, true},
        {PT_DM0 + 4, "5", true, true},  {PT_DM0 + 3, "6", false, false},
        {PT_CHA, "27", false, false},   {PT_NID, "0", false, false}, {PT_KEY, "0102", false, false},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CParamSet::Offered(c.code, c.value), c.offered) << c.code << "=" << c.value;
        EXPECT_EQ(CParamSet::InModuleRange(c.code, c.value), c.inRange) << c.code << "=" << c.value;
    }
}
