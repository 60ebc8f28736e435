/*
 * Starts the program: runs the startup sequence, shows the rig window maximised with its dialogs
 * installed as prompts, and runs the event loop.
 */
#include "base/Prompts.h"
#include "app/Startup.h"
#include "app/RigWindow.h"
#include "ui/WindowPrompts.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tarvo"));
    RunStartupSequence();
    TRigWindow window;
    TWindowPrompts prompts(&window);
    SetPrompts(&prompts);
    window.CloseOnTerminationSignals();
    // Without a window manager "maximised" means nothing; the size still fills the screen.
    window.resize(window.screen()->availableSize());
    window.showMaximized();
    QTimer::singleShot(0, &window, &TGUIF::OfferResumeOfInterruptedRun);
    const int exitCode = app.exec();
    // The prompts object dies with this scope, so it is uninstalled first and any later prompt
    // falls back to the default.
    SetPrompts(nullptr);
    return exitCode;
}
