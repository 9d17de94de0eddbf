// The service host's control socket: a controller writes one decimal control code and a line
// feed, the running service answers its resulting state number and a line feed.
#pragma once

#include <QString>

// $TARNWATCH_RUN/tarnwatch.ctl
QString controlSocketPath();

// The running service's end: one controller at a time, served on the host's handler thread.
class ControlSocketListener {
public:
    ControlSocketListener() = default;
    ~ControlSocketListener();
    ControlSocketListener(const ControlSocketListener &) = delete;
    ControlSocketListener &operator=(const ControlSocketListener &) = delete;

    // Binds `path`, open to its owner only. A socket file nobody answers on is replaced; false
    // with `error` when another service answers on it or the socket cannot be made.
    bool open(const QString &path, QString &error);
    // Blocks until a controller connects (its descriptor) or wake() was called (-1).
    int acceptController();
    // Ends a blocked or later acceptController(); safe from any thread.
    void wake();
    // Closes the socket and removes its file.
    void close();

private:
    int m_listener = -1;
    int m_wakePipe[2] = { -1, -1 };
    QString m_path;
};

// The control code a controller sent, or -1 when none came within `timeoutMs`.
int readControlCode(int controller, int timeoutMs);
// Writes the state number and closes the connection.
void answerControl(int controller, int state);

// Sends `code` to the service listening on `path`; the state it answered, or -1 with `error`.
int sendControlCode(const QString &path, int code, QString &error, int timeoutMs = 5000);
