// A device node as the row the device port stores: the twelve columns of tab_Devices and
// tab_DevicesNeedConnect, with the quality, region and fit flags read as numbers and booleans.
#pragma once

#include "app/core/Ports.h"
#include "app/model/DevItem.h"

namespace zo::model {

// The row of `node`. A quality that is not a number reads as 1 (the sub stream); the region flag
// reads as DevItem::isNodeAsRegion() does.
zo::app::ShellDevice rowOf(const DevItem& node);

}  // namespace zo::model
