#include "platform/linux_volumes.h"

namespace {
class NoVolumes final : public VolumeSource {
public:
    QVector<PlatformVolume> listVolumes() const override { return {}; }
};
} // namespace

// Placeholder until the Linux volume backend lands.
std::shared_ptr<const VolumeSource> createLinuxVolumeSource()
{
    return std::make_shared<NoVolumes>();
}
