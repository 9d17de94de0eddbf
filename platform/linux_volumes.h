// The machine's file systems from libblkid, mountinfo and statvfs.
#pragma once

#include "platform/volume_source.h"

#include <memory>

std::shared_ptr<const VolumeSource> createLinuxVolumeSource();
