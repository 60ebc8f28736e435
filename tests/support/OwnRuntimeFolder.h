#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

// Port locks live in the runtime folder and are named after the port. Tests
// name the same ports ("COM8") in every process, so each test process gets a
// runtime folder of its own (its child programs inherit it): tests run side
// by side without taking each other's ports, also beside another checkout's.
class OwnRuntimeFolder {
public:
    OwnRuntimeFolder()
    {
        if (folder.isValid())
            qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    }

private:
    QTemporaryDir folder;
};
