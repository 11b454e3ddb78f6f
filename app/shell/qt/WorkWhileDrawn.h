// Blocking work at the end of the program without a frozen window: the work runs on a thread of
// its own while the main thread goes on painting (input is left waiting), and the call returns
// once the work is done.
#pragma once

#include <functional>

namespace zo::shell {

void workWhileDrawn(const std::function<void()>& work);

}  // namespace zo::shell
