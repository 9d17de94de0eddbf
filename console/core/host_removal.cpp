// Removing a monitored computer.
#include "console/core/host_removal.h"

#include "console/core/console_settings.h"
#include "console/core/host_record.h"
#include "console/core/smart_tcp_timer.h"

int indexAfterRemoval(int oldIndex, int removed)
{
    if (oldIndex == removed)
        return -1;
    return oldIndex > removed ? oldIndex - 1 : oldIndex;
}

bool removeHostAt(int index)
{
    if (index < 0 || index >= static_cast<int>(hostTable.size()))
        return false;
    if (SMART_Tcp_Timer *client = hostTable[static_cast<size_t>(index)].client.get())
        client->stopTimer();
    removeHost(index);
    // Without this the tray would go on showing a disk of whichever host moved into the slot.
    const int trayHost = indexAfterRemoval(consolePreferences.id_host_tray, index);
    if (trayHost < 0) {
        consolePreferences.id_host_tray = 0;
        consolePreferences.id_device_tray = 0;
    } else {
        consolePreferences.id_host_tray = trayHost;
    }
    return true;
}
