// The scan status text of GSTATSCAN.
#pragma once

#include <QString>

// "%1;%2;..." entries of every drive joined with "|"; empty with no drives. State 1 while a
// drive's worker runs, else 2 when its last scan failed, else 0.
QString formatScanStatus();
