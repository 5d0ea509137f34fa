/*
 * Connects one browser window's events to an IBrowser listener. setBrowser ends the earlier
 * connections, then forward connects each browser signal to a lambda. The lambda calls
 * SetBrowserInst and then the matching listener method with the event's arguments. The connections
 * are stored so that they can be ended later.
 */
#include "cBrowser.h"

#include <type_traits>

namespace mlw
{

using platform::IWebBrowser2;

template <typename Signal, typename Method> void cBrowser::forward(Signal signal, Method method)
{
    // The lambda takes the signal's arguments by forwarding reference and passes them on as
    // lvalues, so the listener can change by-reference arguments such as Cancel.
    m_connections.append(connect(
        m_browser.get(), signal, this,
        [ this, method ]<typename... A>(
            A && ... args) requires std::is_invocable_v<Method, IBrowser*, A&...> {
            // Take what is needed before calling out: a listener may release this sink.
            IBrowser* to = InterFace;
            const BrowserPtr self = m_browser;
            if (!to)
                return;
            to->SetBrowserInst(self);
            (to->*method)(args...);
        }));
}

void cBrowser::setBrowser(const BrowserPtr& browser)
{
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_browser = browser;
    // A null browser leaves the sink with no connections.
    if (!browser)
        return;
    forward(&IWebBrowser2::BeforeNavigate2, &IBrowser::BeforeNavigate2);
    forward(&IWebBrowser2::DocumentComplete, &IBrowser::DocumentComplete);
    forward(&IWebBrowser2::DownloadBegin, &IBrowser::DownLoadBegin);
    forward(&IWebBrowser2::DownloadComplete, &IBrowser::DownLoadComplete);
    forward(&IWebBrowser2::FileDownload, &IBrowser::FileDownload);
    forward(&IWebBrowser2::NavigateComplete2, &IBrowser::NavigateComplete2);
    forward(&IWebBrowser2::NavigateError, &IBrowser::NavigateError);
    forward(&IWebBrowser2::NewWindow2, &IBrowser::NewWindow2);
    forward(&IWebBrowser2::OnFullScreen, &IBrowser::OnFullScreen);
    forward(&IWebBrowser2::ProgressChange, &IBrowser::ProgressChange);
    forward(&IWebBrowser2::TitleChange, &IBrowser::TitleChange);
    forward(&IWebBrowser2::WindowClosing, &IBrowser::WindowClosing);
}

} // namespace mlw
