/*
 * Turns a "[ADDRESS:]PORT" listen text into the settings' address and port, and tells whether an
 * address text is loopback. The settings change only when the whole text is accepted.
 */
#include "net/ApiSettings.h"

#include <QHostAddress>

bool ParseApiListen(const QString& text, TApiSettings& settings, QString& error)
{
    QString address = settings.Address;
    QString port = text.trimmed();
    // The last colon splits address from port, so "[::1]:8080" gives "[::1]" and "8080". Without a
    // colon the whole text is the port and the address stays as it was.
    const qsizetype colon = port.lastIndexOf(u':');
    if (colon >= 0) {
        address = port.left(colon);
        port = port.mid(colon + 1);
        if (address.startsWith(u'[') && address.endsWith(u']'))
            address = address.mid(1, address.size() - 2);
        if (QHostAddress(address).isNull() && address != QLatin1String("localhost")) {
            error = QStringLiteral("\"%1\" is not an address of this machine's network interfaces").arg(address);
            return false;
        }
    }
    bool number = false;
    const uint value = port.toUInt(&number);
    if (!number || value < 1 || value > 65535) {
        error = QStringLiteral("\"%1\" is not a port from 1 to 65535").arg(port);
        return false;
    }
    settings.Address = address;
    settings.Port = quint16(value);
    return true;
}

bool IsLoopbackAddress(const QString& address)
{
    return address == QLatin1String("localhost") || QHostAddress(address).isLoopback();
}
