// The SMTP test window: waits for the service's answer for at most 40 seconds and lists it.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

class smtp_testClass {
public:
    QLabel *label = nullptr;
    QListWidget *listWidget = nullptr;
    QPushButton *pushButton = nullptr;

    void setupUi(QDialog *dialog);
};

class smtp_test : public QDialog {
    Q_OBJECT
public:
    explicit smtp_test(QWidget *parent = nullptr);
    ~smtp_test() override;

    smtp_testClass *form() const { return ui; }
    // The time the window waits for an answer (40000 ms; tests shorten it).
    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }
    bool testRunning() const;
    QString labelText() const;
    QStringList lines() const;

    // A test starts: button disabled, "SMTP testing please wait...", list cleared, timer running.
    // The transcript's line carrying `password` (Base64, as AUTH LOGIN sends it) is listed masked.
    void startTest(const QString &password = QString());

public slots:
    // The service's answer: its lines are listed and the label says whether the test passed.
    void testCompleted(const QString &result);
    void timeLimitReached();

protected:
    // Only the button closes the window.
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void finish(bool passed);

    smtp_testClass *ui;
    QTimer *m_timer;
    int m_timeLimitMs = 40000;
    QString m_passwordLine; // the password as the transcript shows it
};
