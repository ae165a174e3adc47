#pragma once
// What a worker must show the user (a message box in a desktop front end) goes through this
// interface, supplied by the owner. showMessage returns once the owner has dealt with the text,
// as a modal box would hold its caller; it may be called from any thread.
#include <string_view>

namespace vexlor {

class IUserNotifier {
  public:
    virtual ~IUserNotifier() = default;
    virtual void showMessage(std::string_view text) = 0;
};

}  // namespace vexlor
