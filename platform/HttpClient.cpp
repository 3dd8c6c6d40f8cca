#include "platform/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <mutex>
#include <optional>

#include <curl/curl.h>

#include "base/Scheduler.h"

namespace platform {

namespace {

// libcurl's global state is set up once for the process and never torn down (other libraries may
// still use it at exit).
void InitialiseCurl() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK) throw HttpException(std::string("libcurl cannot start: ") + curl_easy_strerror(result));
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

bool SameName(const std::string& a, const char* b) {
    const std::string other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

struct HttpClient::Handles {
    CURLM* Multi = nullptr;
    CURLSH* Share = nullptr;
};

struct HttpClient::Transfer {
    CURL* Easy = nullptr;
    curl_slist* Headers = nullptr;
    std::string Url;
    std::string Body;
    std::string Reply;
    bool TooLarge = false;
    char Error[CURL_ERROR_SIZE] = {};
    bool Done = false;
    std::optional<std::string> Failure;
    HttpResponse Response;

    ~Transfer() {
        if (Easy) curl_easy_cleanup(Easy);
        if (Headers) curl_slist_free_all(Headers);
    }

    static std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        if (transfer->Reply.size() + bytes > MaximumReplyBytes) {
            transfer->TooLarge = true;
            return 0;  // aborts the transfer with a write error
        }
        transfer->Reply.append(data, bytes);
        return bytes;
    }
};

HttpClient::HttpClient() : _handles(std::make_unique<Handles>()) {
    InitialiseCurl();
    _handles->Multi = curl_multi_init();
    _handles->Share = curl_share_init();
    if (!_handles->Multi || !_handles->Share) {
        if (_handles->Multi) curl_multi_cleanup(_handles->Multi);
        if (_handles->Share) curl_share_cleanup(_handles->Share);
        throw HttpException("libcurl could not create its transfer handles");
    }
    curl_share_setopt(_handles->Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_multi_setopt(_handles->Multi, CURLMOPT_MAX_HOST_CONNECTIONS, MaximumHostConnections);
}

HttpClient::~HttpClient() {
    // Every easy handle leaves the multi handle (and is freed) before the shared handles go; the
    // waiting POSTs are owned by this client and end as cancelled at their next resume.
    for (auto& [easy, transfer] : _transfers) {
        curl_multi_remove_handle(_handles->Multi, transfer->Easy);
        curl_easy_cleanup(transfer->Easy);
        transfer->Easy = nullptr;
        transfer->Failure = "The HTTP client was closed";
        transfer->Done = true;
    }
    _transfers.clear();
    curl_multi_cleanup(_handles->Multi);
    curl_share_cleanup(_handles->Share);
}

base::Task<HttpResponse> HttpClient::Post(HttpRequest request, base::CancellationToken cancellationToken) {
    if (cancellationToken.IsCancellationRequested()) throw base::TaskCanceledException();
    if (HasLineBreak(request.Url)) throw HttpException("An address holds a line break");
    auto transfer = std::make_shared<Transfer>();
    transfer->Url = std::move(request.Url);
    transfer->Body = std::move(request.Body);

    bool expectGiven = false;
    for (const auto& [name, value] : request.Headers) {
        if (name.empty() || HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos)
            throw HttpException("The header '" + name + "' cannot be sent");
        expectGiven = expectGiven || SameName(name, "Expect");
        // "Name:" removes a header libcurl would add; "Name: value" sets it.
        const std::string line = value.empty() ? name + ":" : name + ": " + value;
        curl_slist* longer = curl_slist_append(transfer->Headers, line.c_str());
        if (!longer) throw HttpException("Out of memory for the request headers");
        transfer->Headers = longer;
    }
    // No 100-continue round trip before larger bodies.
    if (!expectGiven) {
        curl_slist* longer = curl_slist_append(transfer->Headers, "Expect:");
        if (!longer) throw HttpException("Out of memory for the request headers");
        transfer->Headers = longer;
    }

    CURL* easy = curl_easy_init();
    if (!easy) throw HttpException("libcurl could not create a transfer");
    transfer->Easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, transfer->Url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->Body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->Body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->Headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->Error);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, _handles->Share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine on, with no file
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    const CURLMcode added = curl_multi_add_handle(_handles->Multi, easy);
    if (added != CURLM_OK) throw HttpException(std::string("libcurl refused a transfer: ") + curl_multi_strerror(added));
    _transfers[easy] = transfer;

    const std::weak_ptr<char> life = Liveness();
    try {
        std::function<bool()> arrived = [transfer] { return transfer->Done; };
        co_await base::Until(std::move(arrived), std::move(cancellationToken));
    } catch (const base::OperationCanceledException&) {
        // Cancelled: the transfer stops here. Gone with the client: it has been stopped already.
        if (!life.expired()) Abort(transfer);
        throw;
    }
    if (transfer->Failure) throw HttpException(*transfer->Failure);
    co_return std::move(transfer->Response);
}

void HttpClient::Abort(const std::shared_ptr<Transfer>& transfer) {
    if (transfer->Done || !transfer->Easy) return;
    curl_multi_remove_handle(_handles->Multi, transfer->Easy);
    _transfers.erase(transfer->Easy);
    curl_easy_cleanup(transfer->Easy);
    transfer->Easy = nullptr;
    transfer->Failure = "The transfer was aborted";
    transfer->Done = true;
}

void HttpClient::Finish(const std::shared_ptr<Transfer>& transfer, int result) {
    const auto code = static_cast<CURLcode>(result);
    if (code != CURLE_OK) {
        if (transfer->TooLarge)
            transfer->Failure = "The reply from " + transfer->Url + " is larger than " +
                                std::to_string(MaximumReplyBytes) + " bytes";
        else
            transfer->Failure = "POST to " + transfer->Url + " failed: " +
                                (transfer->Error[0] ? std::string(transfer->Error) : std::string(curl_easy_strerror(code)));
    } else {
        long status = 0;
        curl_easy_getinfo(transfer->Easy, CURLINFO_RESPONSE_CODE, &status);
        char* contentType = nullptr;
        curl_easy_getinfo(transfer->Easy, CURLINFO_CONTENT_TYPE, &contentType);
        transfer->Response.Status = static_cast<int>(status);
        transfer->Response.ContentType = contentType ? contentType : "";
        transfer->Response.Body = std::move(transfer->Reply);
    }
    curl_multi_remove_handle(_handles->Multi, transfer->Easy);
    _transfers.erase(transfer->Easy);
    transfer->Done = true;
}

void HttpClient::Pump() {
    int running = 0;
    curl_multi_perform(_handles->Multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(_handles->Multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // The message dies with the handle's removal, so its parts are read first.
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        auto found = _transfers.find(easy);
        if (found == _transfers.end()) continue;
        const std::shared_ptr<Transfer> transfer = found->second;
        Finish(transfer, result);
    }
}

void HttpClient::Wait(std::chrono::milliseconds timeout) {
    curl_multi_poll(_handles->Multi, nullptr, 0, static_cast<int>(std::clamp<long long>(timeout.count(), 0, 60'000)),
                    nullptr);
}

void HttpClient::ClearCookies() {
    CURL* easy = curl_easy_init();
    if (!easy) throw HttpException("libcurl could not create a handle to clear the cookies");
    curl_easy_setopt(easy, CURLOPT_SHARE, _handles->Share);
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(easy);
}

}  // namespace platform
