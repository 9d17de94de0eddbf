/*
 * Implements the command-line side of the host: the constructor registers the instance and keeps
 * the arguments, and exec() dispatches on the first argument to the application run, help, one
 * controller operation, or otherwise the service run. Controller operations build a temporary
 * QCoreApplication and a QtServiceController for the service's name, and their outcome becomes the
 * process exit code. logMessage maps message types onto the event log.
 */
#include "service/host/qt_service_base.h"

#include "platform/event_log.h"
#include "service/host/qt_service_controller.h"

#include <QCoreApplication>
#include <cstdio>

// Set by each constructor and cleared by each destructor, so it names the last base constructed,
// or nothing after any base is destroyed.
QtServiceBase *QtServiceBase::s_instance = nullptr;

namespace {

// Longer names are cut to this length after a warning on stderr.
constexpr int MaxServiceNameLength = 255;

const char UsageText[]
    = "\n%s -[i|u|e|t|p|r|c|v|h]\n\t-i(nstall) [account] [password]\t: Install the service, optionally using "
      "given account and password\n\t-u(ninstall)\t: Uninstall the service.\n\t-e(xec)\t\t: Run as a regular "
      "application. Useful for debugging.\n\t-t(erminate)\t: Stop the service.\n\t-p(ause)\t: Pause the "
      "service.\n\t-r(esume)\t: Resume a paused service.\n\t-c(ommand) num\t: Send command code num to the "
      "service.\n\t-v(ersion)\t: Print version and status information.\n\t-h(elp)   \t: Show this help\n\tNo "
      "arguments\t: Start the service.\n";

// Both forms are compared exactly, so "-E" or "--exec" match no option and fall through to the
// service run.
bool isOption(const QString &argument, const char *shortForm, const char *longForm)
{
    return argument == QLatin1String(shortForm) || argument == QLatin1String(longForm);
}

EventType eventTypeOf(QtServiceBase::MessageType type)
{
    switch (type) {
    case QtServiceBase::Success:
        return EventType::Success;
    case QtServiceBase::Error:
        return EventType::Error;
    case QtServiceBase::Warning:
        return EventType::Warning;
    case QtServiceBase::Information:
        return EventType::Information;
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return EventType::Information;
}

} // namespace

QtServiceBase::QtServiceBase(int argc, char **argv, const QString &name)
    : m_name(name)
    , m_eventLog(systemEventLog())
{
    s_instance = this;
    if (m_name.size() > MaxServiceNameLength) {
        std::fprintf(stderr, "QtService: 'name' is longer than %d characters.\n", MaxServiceNameLength);
        m_name.truncate(MaxServiceNameLength);
    }
    for (int i = 0; i < argc; ++i)
        m_arguments.append(QString::fromLocal8Bit(argv[i]));
}

QtServiceBase::~QtServiceBase()
{
    s_instance = nullptr;
}

// The id, category and data arguments are ignored; only message and type reach the log.
void QtServiceBase::logMessage(const QString &message, MessageType type, int, uint, const QByteArray &)
{
    m_eventLog.report(m_name, eventTypeOf(type), message);
}

int QtServiceBase::exec()
{
    // value(1) is empty when no argument is given, which matches no option and starts the service.
    const QString option = m_arguments.value(1);
    const QByteArray name = m_name.toLocal8Bit();
    const QByteArray program = m_arguments.value(0).toLocal8Bit();
    if (isOption(option, "-e", "-exec")) {
        QStringList arguments = m_arguments;
        // Dropping the option keeps the program name first, so "prog -e -x" reaches the
        // application as "prog -x".
        arguments.removeAt(1);
        const int result = runAsApplication(arguments);
        if (result == -1)
            std::fprintf(stderr, "The service could not be executed. %s\n", "no application object was made");
        return result;
    }
    if (isOption(option, "-h", "-help")) {
        std::printf(UsageText, program.constData());
        return 0;
    }
    const bool controllerOption = isOption(option, "-i", "-install") || isOption(option, "-u", "-uninstall")
        || isOption(option, "-v", "-version") || isOption(option, "-t", "-terminate")
        || isOption(option, "-p", "-pause") || isOption(option, "-r", "-resume") || isOption(option, "-c", "-command");
    if (!controllerOption) {
        const int result = runAsService();
        if (result != 0)
            std::fprintf(stderr, "The service %s could not start\n", name.constData());
        return result;
    }

    // systemctl runs through QProcess, which wants an application object.
    int argc = 1;
    // QCoreApplication keeps argc by reference and argv as given, so both stay in scope and
    // program outlives the application object.
    char *argv[] = { const_cast<char *>(program.constData()), nullptr };
    QCoreApplication application(argc, argv);
    QtServiceController controller(m_name);
    if (isOption(option, "-i", "-install")) {
        // An already installed service is reported on stderr but exits with 0.
        if (controller.isInstalled()) {
            std::fprintf(stderr, "The service %s is already installed\n", name.constData());
            return 0;
        }
        const QString path = QtServiceController::runningProgramPath();
        // Arguments 2 and 3 are account and password; missing ones arrive as empty strings.
        if (!QtServiceController::install(path, m_arguments.value(2), m_arguments.value(3), m_description)) {
            std::fprintf(stderr, "The service %s could not be installed\n", name.constData());
            return -1;
        }
        std::printf("The service %s has been installed under: %s\n", name.constData(), path.toLocal8Bit().constData());
        return 0;
    }
    if (isOption(option, "-u", "-uninstall")) {
        if (!controller.isInstalled()) {
            std::fprintf(stderr, "The service %s is not installed\n", name.constData());
            return 0;
        }
        if (!controller.uninstall()) {
            std::fprintf(stderr, "The service %s could not be uninstalled\n", name.constData());
            return -1;
        }
        std::printf("The service %s has been uninstalled.\n", name.constData());
        return 0;
    }
    if (isOption(option, "-v", "-version")) {
        std::printf("The service\n\t%s\n\t%s\n\n", name.constData(), program.constData());
        std::printf("is %s", controller.isInstalled() ? "installed" : "not installed");
        std::printf(" and %s\n\n", controller.isRunning() ? "running" : "not running");
        return 0;
    }
    if (isOption(option, "-t", "-terminate")) {
        // A failed stop prints the controller's error but still exits with 0.
        if (!controller.stop())
            std::fprintf(
                stderr, "The service could not be stopped. %s\n", controller.lastError().toLocal8Bit().constData());
        return 0;
    }
    if (isOption(option, "-p", "-pause")) {
        // The results of pause and resume are not checked, so these options always exit with 0.
        controller.pause();
        return 0;
    }
    if (isOption(option, "-r", "-resume")) {
        controller.resume();
        return 0;
    }
    // "-c": a missing or unreadable number is code 0.
    controller.sendCommand(m_arguments.value(2).toInt());
    // sendCommand's result is dropped, so a code outside 0 to 127 or a service that is not running
    // also exits with 0.
    return 0;
}
