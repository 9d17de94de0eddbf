// Writing the saved S.M.A.R.T. report and event log.
#include "console/core/report_files.h"

#include <QSaveFile>

bool writeReportFile(const QString &path, const QString &text)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}
