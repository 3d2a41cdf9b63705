/*
 * Starts the program around one application object, which registers itself when constructed and so
 * must exist before AfxWinMain runs. Information options are answered first, then the toolkit
 * starts and removes its own arguments, and what remains is checked as a file name before
 * InitInstance, Run and ExitInstance follow. Icons are cached for the whole process and released
 * with the toolkit's application.
 */
#include "CWinApp.h"

#include "Resources.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {
CWinApp* g_currentApp = nullptr;

std::map<UINT, std::unique_ptr<QIcon>>& Icons() {
    static std::map<UINT, std::unique_ptr<QIcon>> icons;
    return icons;
}

void ReleaseIcons() {
    Icons().clear();
}
} // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) {
    g_currentApp = this;
}

CWinApp::~CWinApp() {
    // A later object may have taken over the registration, which must then stay.
    if (g_currentApp == this)
        g_currentApp = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}
int CWinApp::ExitInstance() {
    return 0;
}
int CWinApp::Run() {
    return QApplication::exec();
}

// The cache owns the icon, so callers must not delete the handle; it stays valid until the
// toolkit's application goes down. Failures are not cached, so a call made before the application
// exists can be repeated later.
HICON CWinApp::LoadIcon(UINT id) const {
    auto& icons = Icons();
    auto it = icons.find(id);
    if (it != icons.end())
        return it->second.get();
    const std::vector<const char*> paths = AfxFindIconPaths(id);
    if (paths.empty() || !QCoreApplication::instance())
        return nullptr;
    // An empty cache means that no release is pending, so the routine is registered once for each
    // filling.
    if (icons.empty())
        qAddPostRoutine(ReleaseIcons); // icons go before the application does
    auto icon = std::make_unique<QIcon>();
    for (const char* path : paths)
        icon->addFile(QString::fromLatin1(path));
    HICON handle = icon.get();
    icons[id] = std::move(icon);
    return handle;
}

CWinApp* AfxGetApp() {
    return g_currentApp;
}

void AfxEnableControlContainer() {}

ProcessSettingsFolder::ProcessSettingsFolder() {
    // setPath affects only QSettings objects created afterwards, so this has to run before the
    // first one. Without a valid folder the usual locations stay in force.
    if (m_folder.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder.path());
    }
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const {
    info.m_strFileName = m_fileArguments.empty() ? CString() : m_fileArguments.front();
}

namespace {

// The program's name as it was started, for messages.
const char* ProgramName(char** argv) {
    // "/usr/bin/app" gives "app"; a name without a slash is used whole.
    const char* name = argv && argv[0] ? std::strrchr(argv[0], '/') : nullptr;
    return name ? name + 1 : (argv && argv[0] ? argv[0] : "zova");
}

void PrintText(FILE* to, const CString& text) {
    std::fwrite(text.c_str(), 1, size_t(text.GetLength()), to);
    if (text.GetLength() > 0 && text.c_str()[text.GetLength() - 1] != '\n')
        std::fputc('\n', to);
}

// --help and --version, answered before the toolkit starts, so that they
// need no display. Gives true (and the exit code) when one was given.
bool AnswerInformationOptions(const CWinApp& app, int argc, char** argv, int* code) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // What follows "--" is a file name, even "--help".
        if (arg == "--")
            break;
        const CString text = arg == "--help" || arg == "-h" ? app.GetHelpText()
                             : arg == "--version"           ? app.GetVersionText()
                                                            : CString();
        // An application with no text for the option falls through, and the option is left for the
        // later argument checks.
        if (!text.IsEmpty()) {
            // The flush that follows brings out write errors, which turn the exit code into 1.
            PrintText(stdout, text);
            *code = std::fflush(stdout) == 0 ? 0 : 1;
            return true;
        }
    }
    return false;
}

// The arguments that the toolkit left: file names, made full paths; false
// (after a message on standard error) for an unknown option or more than
// one file.
bool TakeFileArguments(CWinApp& app, int argc, char** argv) {
    const char* program = ProgramName(argv);
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
            continue;
        }
        // A lone "-" is not an option and is taken as a file name.
        if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option '%s'\nTry '%s --help' for more information.\n",
                         program, arg.c_str(), program);
            return false;
        }
        if (!app.m_fileArguments.empty()) {
            std::fprintf(stderr, "%s: one file at a time, not also '%s'\n", program, arg.c_str());
            return false;
        }
        std::error_code error;
        std::filesystem::path path = std::filesystem::absolute(arg, error);
        // Dot parts are resolved in the text alone ("/a/../b" gives "/b"), so the file need not
        // exist. If no absolute path can be formed, the argument is kept as given.
        const std::string full = error ? arg : path.lexically_normal().string();
        app.m_fileArguments.push_back(CString(full.c_str(), int(full.size())));
    }
    return true;
}

} // namespace

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    int code = 0;
    if (AnswerInformationOptions(*app, argc, argv, &code))
        return code;
    QApplication application(argc, argv); // takes its own options out of argv
    ProcessSettingsFolder settings;
    if (!TakeFileArguments(*app, argc, argv))
        return 1;
    if (app->m_pszAppName)
        QApplication::setApplicationName(QString::fromLatin1(app->m_pszAppName));
    // A false result skips the event loop, but ExitInstance still runs and supplies the exit code.
    if (!app->InitInstance())
        return app->ExitInstance();
    app->Run();
    return app->ExitInstance();
}
