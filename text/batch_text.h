#pragma once
// Texts of a batch as every front end shows it, beyond the bilingual table (whose texts stay
// as they are): the close question, commands the windows add (stop, tick the failed devices),
// each device's state and result, and the batch's figures. %1, %2, ... are filled by
// BatchText().
#include <initializer_list>
#include <string>
#include <string_view>

namespace vexlor {

enum class BatchTextId {
    CloseWhileRunning,  // %1 devices of the batch not done, %2 devices of the batch
    TickFailedButton,   // the command that ticks the devices that failed in the last batch
};

std::string BatchText(BatchTextId id, int language,
                      std::initializer_list<std::string_view> args = {});

}  // namespace vexlor
