#include "CWinApp.h"

#include "Resources.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

#include <map>
#include <memory>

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

HICON CWinApp::LoadIcon(UINT id) const {
    auto& icons = Icons();
    auto it = icons.find(id);
    if (it != icons.end())
        return it->second.get();
    const std::vector<const char*> paths = AfxFindIconPaths(id);
    if (paths.empty() || !QCoreApplication::instance())
        return nullptr;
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
    if (m_folder.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder.path());
    }
}

int AfxWinMain(int argc, char** argv) {
    QApplication application(argc, argv);
    ProcessSettingsFolder settings;
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    if (app->m_pszAppName)
        QApplication::setApplicationName(QString::fromLatin1(app->m_pszAppName));
    if (!app->InitInstance())
        return app->ExitInstance();
    app->Run();
    return app->ExitInstance();
}
