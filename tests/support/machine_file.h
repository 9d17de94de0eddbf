// A simulated machine description in a temporary file that a test can rewrite while the
// service or the drive layer reads it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

class MachineFile {
public:
    explicit MachineFile(const QJsonArray &drives = {}, const QJsonArray &volumes = {}) { write(drives, volumes); }

    QString path() const { return m_directory.filePath(QStringLiteral("machine.json")); }
    QString directory() const { return m_directory.path(); }

    // Replaces the description at once: readers see either the old or the new file.
    void write(const QJsonArray &drives, const QJsonArray &volumes = {})
    {
        QSaveFile file(path());
        file.open(QIODevice::WriteOnly);
        file.write(
            QJsonDocument(QJsonObject { { QStringLiteral("drives"), drives }, { QStringLiteral("volumes"), volumes } })
                .toJson());
        file.commit();
    }

private:
    QTemporaryDir m_directory;
};
