// The help command's file: the read-me that the install settings name, the program's own help
// file otherwise, and its opening as a file URL (caught here by a URL handler, so nothing starts).
#include "view/helpfile.h"
#include "widget_test_support.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace {

// QDesktopServices calls its handler by slot name through the meta-object system, so this class
// needs Q_OBJECT and a slot with one QUrl argument. Because it is defined in a .cpp file, the moc
// output is included at the end of the file.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

class HelpFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        ASSERT_TRUE(dir.isValid());
        environment.installSettingsFile = dir.filePath(QStringLiteral("install.ini"));
        environment.programShareFolder = dir.filePath(QStringLiteral("share"));
        // The slot is given as text: a renamed Open would still compile, but no URL would be
        // caught.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    }
    // The handler is registered for the whole process, while catcher lives only as long as one
    // test, so each test has to take it out again.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void WriteInstallSettings(std::optional<QString> installDir, std::optional<QString> readme)
    {
        // The old file goes first, so that a value passed as nullopt is really missing and not
        // left over from the case before.
        QFile::remove(environment.installSettingsFile);
        // QSettings writes its values out when it is destroyed. As a local it has done so by the
        // time this returns, and FindHelpFile then reads a finished file.
        QSettings settings(environment.installSettingsFile, QSettings::IniFormat);
        if (installDir)
            settings.setValue(QStringLiteral("InstallDir"), *installDir);
        if (readme)
            settings.setValue(QStringLiteral("Readme"), *readme);
    }

    QString Fallback() const { return environment.programShareFolder + QStringLiteral("/scrivane.html"); }

    QTemporaryDir dir;
    HelpEnvironment environment;
    UrlCatcher catcher;
};

TEST_F(HelpFile, TheInstallSettingsNameTheReadmeOrTheProgramsOwnFileIsUsed)
{
    struct Case {
        const char* name;
        std::optional<QString> installDir;
        std::optional<QString> readme;
        QString expected;  // empty: the fallback
    };
    // The folder alone has 5 + 250 = 255 characters; a separator and the 11 of readme.html make it
    // 267.
    const QString tooLong = QStringLiteral("/opt/") + QString(250, u'x');
    // QString() in the third case is a value that is present but empty, unlike std::nullopt, which
    // leaves the key out. The two give different results: an empty folder still yields the
    // read-me, a missing one yields the fallback.
    const Case cases[] = {
        {"a folder without a separator gets one", QStringLiteral("/opt/lumivar"), QStringLiteral("readme.html"),
         QStringLiteral("/opt/lumivar/readme.html")},
        {"a folder with a separator gets no second", QStringLiteral("/opt/lumivar/"), QStringLiteral("readme.html"),
         QStringLiteral("/opt/lumivar/readme.html")},
        {"an empty folder leaves the read-me alone", QString(), QStringLiteral("readme.html"),
         QStringLiteral("readme.html")},
        {"no read-me value", QStringLiteral("/opt/lumivar"), std::nullopt, QString()},
        {"no folder value", std::nullopt, QStringLiteral("readme.html"), QString()},
        {"no settings at all", std::nullopt, std::nullopt, QString()},
        {"a path that does not fit", tooLong, QStringLiteral("readme.html"), QString()},
    };
    for (const Case& c : cases) {
        WriteInstallSettings(c.installDir, c.readme);
        const QString expected = c.expected.isEmpty() ? Fallback() : c.expected;
        EXPECT_EQ(FindHelpFile(environment), expected) << c.name;
    }
}

TEST_F(HelpFile, OnlyAnAbsolutePathToARegularFileIsOpenedAsOneFileUrl)
{
    // The space, the semicolon and the command-like words would show up if the path were split or
    // went through a shell; the URL has to give back exactly this name.
    const QString readme = dir.filePath(QStringLiteral("read me; rm -rf.html"));
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    EXPECT_TRUE(OpenHelpFile(readme));
    ASSERT_EQ(catcher.opened.size(), 1u);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(readme));
    EXPECT_EQ(catcher.opened[0].toLocalFile(), readme);

    // One path for each reason to refuse: empty, relative, a folder, and an absolute path where
    // nothing exists.
    for (const QString& refused : {QString(), QStringLiteral("readme.html"), dir.filePath(QStringLiteral("folder")),
                                   dir.filePath(QStringLiteral("missing.html"))})
        EXPECT_FALSE(OpenHelpFile(refused)) << refused.toStdString();
    EXPECT_EQ(catcher.opened.size(), 1u);
}

TEST_F(HelpFile, TheProgramInTheBuildTreeFindsTheHelpFileOfTheSources)
{
    // This test program lies beside the program in the build tree, so the default folder is the
    // one the program looks in when it runs from there.
    environment.programShareFolder.clear();
    WriteInstallSettings(std::nullopt, std::nullopt);
    const QString path = FindHelpFile(environment);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/share/lumivar/scrivane.html"))) << path.toStdString();
    QFile found(path);
    // The source file is found relative to the path this test was compiled from, so the sources
    // must still be there when the test runs.
    QFile source(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../share/scrivane.html")));
    ASSERT_TRUE(found.open(QIODevice::ReadOnly)) << path.toStdString();
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(found.readAll(), source.readAll()) << "the build tree holds the help file as it stands";
    EXPECT_TRUE(OpenHelpFile(path));
    ASSERT_EQ(catcher.opened.size(), 1u);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(path));
}

}  // namespace

#include "helpfile_test.moc"
