/*
 * Checks the text codec: Cp1252 with one byte per character, file bytes read by their byte order
 * mark or else as Cp1252, and text written as Cp1252 with CR LF line ends.
 */
#include "base/TextEncoding.h"

#include <gtest/gtest.h>

TEST(TextEncoding, Cp1252RoundTripsItsOwnCharacters)
{
    const QString text = QStringLiteral("µl/min 20 ºC ‘x’ € ä");
    const QByteArray bytes = EncodeCp1252(text);
    EXPECT_EQ(bytes.size(), text.size()) << "one byte per character keeps columns aligned";
    EXPECT_EQ(DecodeCp1252(bytes), text);
    // A byte in Cp1252's 0x80..0x9F range maps to that code page's own characters, such as U+2018
    // for 0x91.
    EXPECT_EQ(DecodeCp1252(QByteArray("\x91", 1)), QString(QChar(0x2018)));
    // A character Cp1252 lacks becomes a single "?", so the one-byte-per-character rule still
    // holds.
    EXPECT_EQ(EncodeCp1252(QStringLiteral("Ω")), QByteArray("?"));
}

TEST(TextEncoding, FilesMayCarryAByteOrderMark)
{
    struct Case { QByteArray bytes; QString text; };
    // Without a mark, bytes read as Cp1252. A UTF-8 mark switches to UTF-8 and is dropped, the two
    // UTF-16 marks pick the byte order, and a mark alone gives empty text.
    const Case cases[] = {
        {QByteArray("10 100 Ramp"), QStringLiteral("10 100 Ramp")},
        {QByteArray("\xB5l", 2), QStringLiteral("µl")},
        {QByteArray("\xEF\xBB\xBF" "a\xC2\xB5"), QStringLiteral("aµ")},
        {QByteArray("\xEF\xBB\xBF"), QString()},
        {QByteArray("\xFF\xFE" "a\0b\0", 6), QStringLiteral("ab")},
        {QByteArray("\xFE\xFF\0a\0b", 6), QStringLiteral("ab")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeTextFileBytes(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

TEST(TextEncoding, FilesEndEveryLineWithCrLf)
{
    struct Case { QString text; QByteArray bytes; };
    // Empty text still writes one line end. CR, LF and CR LF each end one line, and a final break
    // is not doubled, so "a" and "a\n" both give "a\r\n".
    const Case cases[] = {
        {QString(), "\r\n"},
        {QStringLiteral("a"), "a\r\n"},
        {QStringLiteral("a\n"), "a\r\n"},
        {QStringLiteral("\n"), "\r\n"},
        {QStringLiteral("a\n\n"), "a\r\n\r\n"},
        {QStringLiteral("a\r\nb"), "a\r\nb\r\n"},
        {QStringLiteral("a\rb\n"), "a\r\nb\r\n"},
        {QStringLiteral("\r\r\n"), "\r\n\r\n"},
        {QStringLiteral("x€y"), "x\x80y\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFileBytes(c.text), c.bytes) << c.text.toStdString();
}
