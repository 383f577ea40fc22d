// The share-link texts of files and folders, as the share and password windows show and copy
// them and as `qitong share` prints them (api/disk_types.h declares them on ShareLink).
#pragma once

#include "api/disk_types.h"
