// One console per user: a second console asks the running one to show itself and exits.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name`: the local server's name; empty for "TarnwatchAdmin-" and the user id.
    explicit SingleInstance(const QString &name = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this console is the first: it then listens for "show" requests. False when
    // another console runs; it has then been asked to show itself.
    bool claim();
    QString serverName() const { return m_name; }

signals:
    // A second console asked this one to show its window.
    void showRequested();

private:
    void onNewConnection();
    QString m_name;
    QLocalServer *m_server = nullptr;
};
