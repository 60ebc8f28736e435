/*
 * The service's entry point: parses the arguments without the program name, prints the help, then
 * wires termination signals to RequestClose and Finished to the application's exit. The event loop
 * runs only when Start returns -1; otherwise Start's code is the exit code.
 */
#include "base/TerminationSignals.h"
#include "service/Service.h"
#include "service/ServiceOptions.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tarvo")); // the window's data folder by default
    TServiceOptions options;
    QString error;
    // mid(1) drops the program path.
    if (!ParseServiceArguments(app.arguments().mid(1), options, error)) {
        QTextStream(stderr) << error << Qt::endl << "Try: tarvo-service --help" << Qt::endl;
        return 2;
    }
    if (options.Help) {
        QTextStream(stdout) << ServiceUsage();
        return 0;
    }
    // Caught from the start: a signal during the search closes the service too.
    TTerminationSignals signalWatcher;
    TService service(options);
    QObject::connect(&signalWatcher, &TTerminationSignals::Received, &service, &TService::RequestClose);
    QObject::connect(&service, &TService::Finished, &app, &QCoreApplication::exit);
    const int exitCode = service.Start();
    // A negative code means the service is serving; the event loop then runs until Finished gives
    // the exit code.
    return exitCode >= 0 ? exitCode : app.exec();
}
