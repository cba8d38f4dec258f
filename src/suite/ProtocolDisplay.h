#pragma once

#include <QString>
#include <memory>

// Shows a protocol file in a window: what ShowProtocol of the protocol object asks for. The
// protocol object writes files and knows no window; the real display is the protocol viewer of
// src/widgets, installed for ComponentFactory<IProtocolDisplay> by the program at start.
class IProtocolDisplay {
public:
    virtual ~IProtocolDisplay() = default;
    // Opens (or brings to the front, read anew) the viewer of the file with the caption given;
    // never waits for it.
    virtual void show(const QString &filePath, const QString &application, const QString &caption) = 0;
};
