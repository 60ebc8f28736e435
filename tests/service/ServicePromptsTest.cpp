/*
 * Checks the prompt set used when no operator is present. It is built with a data log name and a
 * sink for what it says. It gives out that name for the first input query only and refuses every
 * other prompt. Each refusal goes to the sink in call order, while plain messages pass through
 * unchanged.
 */
#include "service/ServicePrompts.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Nobody answers a service: only the data log's name is given, once; every
// other question is refused and said.
TEST(ServicePrompts, AnswersOnlyTheDataLogsNameOnceAndSaysEveryRefusal)
{
    QStringList said;
    // The lambda collects each text the prompts say, so the whole sequence can be compared with
    // one list at the end.
    TServicePrompts prompts(QStringLiteral("night"), [&said](const QString& text) { said << text; });

    QString name = QStringLiteral("log");
    // The incoming value "log" is overwritten rather than kept, and this accepted answer says
    // nothing.
    EXPECT_TRUE(prompts.InputQuery(QStringLiteral("Data log file"), QStringLiteral("Name:"), name));
    EXPECT_EQ(name, QStringLiteral("night"));
    EXPECT_TRUE(said.isEmpty());
    EXPECT_FALSE(prompts.InputQuery(QStringLiteral("Data log file"), QStringLiteral("Name:"), name))
        << "a name refused once is not tried again";

    EXPECT_FALSE(prompts.AskYesNo(QStringLiteral("Reset the devices?")));
    QString file;
    EXPECT_FALSE(prompts.SaveFileName({QStringLiteral("Software state (*.json)|*.json"), {}, {}, {}}, file));
    EXPECT_FALSE(prompts.OpenFileName({QStringLiteral("Program (*.txt)|*.txt"), {}, {}, {}}, file));
    prompts.ShowMessage(QStringLiteral("Port COM6 is in use by Tarvo (process 7)."));
    // Each refusal repeats the question asked, with title and prompt joined by ": ", and a file
    // choice quotes only the first field of its filter braces; the shown message arrives word for
    // word.
    EXPECT_EQ(said, (QStringList{QStringLiteral("Refused, no operator to answer it: Data log file: Name:"),
                                 QStringLiteral("Refused, no operator to confirm it: Reset the devices?"),
                                 QStringLiteral("Refused, no operator to choose a file to save (Software state (*.json)|*.json)"),
                                 QStringLiteral("Refused, no operator to choose a file to open (Program (*.txt)|*.txt)"),
                                 QStringLiteral("Port COM6 is in use by Tarvo (process 7).")}));
}

} // namespace
