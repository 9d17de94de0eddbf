// The text records in which the service reports drives, attributes and volumes.
#pragma once

#include "service/disk/drive_record.h"

QString deviceRecord(const DriveRecord &drive);
// Device records joined with "]~["; "0" with no drives.
QString allDeviceRecords(const QVector<DriveRecord> &drives);
// "{id~advisory~performance~value~raw~worst~threshold;...}".
QString smartRecord(const DriveRecord &drive);
// All-S.M.A.R.T. entries of every drive joined with "]~["; "0" with no drives.
QString allSmartRecords(const QVector<DriveRecord> &drives);
// "{id~;value;...}".
QString attributeValueRecord(const DriveRecord &drive);
QString volumeRecord(const VolumeRecord &volume);
// All-volumes entries of every drive joined with "]~["; "0" with no drives.
QString allVolumeRecords(const QVector<DriveRecord> &drives);

// A text made safe to sit inside a record: every character that takes part in a separator
// ("~", ";", "[", "]", "{", "}") is replaced by a look-alike ("-", ",", "(", ")", "(", ")"), and
// control characters by spaces, so no text can split or end the record that carries it.
QString recordText(const QString &text);
