// The adapters a front end offers and the one it starts on.
#include "frontend/adapter_list.h"

#include <gtest/gtest.h>

namespace vexlor::frontend {
namespace {

// OfferedAdapters keeps the given order, and AdapterAt maps an address to its index: a blank
// address picks the first adapter, and an address no adapter holds gives -1, as does any lookup in
// an empty list.
TEST(AdapterList, GivenAdaptersAreOfferedAsGivenAndFoundByAddress) {
    const std::vector<NetCardEntry> given = {{"lo", "127.0.0.1", "255.0.0.0", "", "", ""},
                                             {"eth0", "192.168.1.2", "255.255.255.0", "", "", ""}};
    const std::vector<NetCardEntry> offered = OfferedAdapters(given);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].strIp, "127.0.0.1");
    struct Case {
        const char* ip;
        int at;
    } cases[] = {{"", 0}, {"192.168.1.2", 1}, {"127.0.0.1", 0}, {"10.0.0.1", -1}};
    for (const Case& c : cases) EXPECT_EQ(AdapterAt(offered, c.ip), c.at) << c.ip;
    EXPECT_EQ(AdapterAt({}, ""), -1);
    // The label is the adapter's name, two spaces, then its address in parentheses.
    EXPECT_EQ(AdapterLabel(offered[1]), "eth0  (192.168.1.2)");
}

}  // namespace
}  // namespace vexlor::frontend
