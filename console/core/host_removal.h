// Removing a monitored computer: its client is cancelled and every later host moves up by one.
#pragma once

// Cancels the host's client, removes it from the host table and gives every later host's
// client the index one lower. The tray disk follows its host (back to 0, 0 when its host goes).
// False when `index` is outside the table.
bool removeHostAt(int index);
// The index a host had before `removed` was taken out: -1 for the removed one itself.
int indexAfterRemoval(int oldIndex, int removed);
