/*
 * Runs HTTP requests on one libcurl multi handle, with a Transfer holding the state of each. Start
 * checks the request, sets up an easy handle and enters the transfer in _transfers; Pump then
 * drives libcurl, whose callbacks fill Reply or Lines, and Finish records the outcome and sets
 * Done. Post waits for Done, while Open waits only for the headers and passes the transfer to an
 * HttpStream, whose ReadLine takes lines out and resumes a paused transfer. The state is shared
 * without locks, so the client and its streams belong on one thread.
 */
#include "platform/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include "base/Scheduler.h"

namespace platform {

namespace {

// libcurl's global state is set up once for the process and never torn down (other libraries may
// still use it at exit).
void InitialiseCurl() {
    static std::once_flag once;
    // The result is kept beside the flag because call_once runs the setup a single time: after a
    // failure, later clients must still see the error and throw.
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK) throw HttpException(std::string("libcurl cannot start: ") + curl_easy_strerror(result));
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

bool SameName(const std::string& a, const char* b) {
    const std::string other(b);
    // Sizes are compared first, so std::equal cannot read past the end of the shorter name. The
    // casts matter because tolower is undefined for negative char values.
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string_view Trim(std::string_view text) {
    // Line endings count as space, so the "\r\n" that closes a header block trims to nothing;
    // Header relies on that to find the end of the headers.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// Judges the text of the host alone and looks no name up, so a name other than "localhost" is
// refused even if it resolves to this machine.
bool IsLoopbackHost(const std::string& host) {
    if (Lower(host) == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    // An IPv6 host comes with its brackets, which inet_pton does not accept: "[::1]" has 5
    // characters, so the 3 after the first are taken, "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr v6{};
        const std::string inner = host.substr(1, host.size() - 2);
        return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

// One part of a parsed address; empty when it has none.
std::string UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    // libcurl allocates the text, so it is copied and then released with curl_free.
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
    std::string value(text);
    curl_free(text);
    return value;
}

// The scheme of `url` ("http" or "https") once it has passed CheckAddress's rules.
std::string CheckedScheme(const std::string& url) {
    if (HasLineBreak(url)) throw HttpException("An address holds a line break");
    CURLU* parsed = curl_url();
    if (!parsed) throw HttpException("Out of memory for an address");
    // With no flags set, libcurl does not guess a missing scheme, so "example.com/x" fails here.
    // The parts are copied out so that the parsed address can be released before any of the throws
    // below.
    const bool valid = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    const std::string scheme = valid ? UrlPart(parsed, CURLUPART_SCHEME) : std::string();
    const std::string host = valid ? UrlPart(parsed, CURLUPART_HOST) : std::string();
    curl_url_cleanup(parsed);
    if (!valid || host.empty() || (scheme != "http" && scheme != "https"))
        throw HttpException("'" + url + "' is not an absolute http(s) address");
    // Unencrypted traffic never leaves the machine.
    if (scheme == "http" && !IsLoopbackHost(host))
        throw HttpException("Plain http is allowed to loopback hosts only, not to '" + host + "'");
    return scheme;
}

}  // namespace

// _currentLineBytes counts only the unfinished line at the end of the buffer, across calls, so the
// limit holds however the bytes are split. It leaves out the "\n" but includes a "\r".
bool LineBuffer::Append(std::string_view bytes) {
    // The consumed front is dropped now and then, so lines cost no more than their length.
    if (_start > 0 && _start >= _buffer.size() / 2) {
        _buffer.erase(0, _start);
        _start = 0;
    }
    while (!bytes.empty()) {
        const auto* end = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
        const std::size_t piece = end ? static_cast<std::size_t>(end - bytes.data()) : bytes.size();
        // A "\r" before the "\n" belongs to the ending.
        const std::size_t allowed = _maximumLineBytes + 1;
        // This first test leaves room for a "\r". With a maximum of 4, "abcd\r\n" has a piece of 5
        // and passes; "abcde\n" passes here too and is refused below, once it is known that no
        // "\r" ends it.
        if (_currentLineBytes + piece > allowed) return false;
        _buffer.append(bytes.data(), end ? piece + 1 : piece);
        if (end) {
            const std::size_t length = _currentLineBytes + piece;
            // The "\n" was just appended, so the byte before it is at size - 2. The length test
            // keeps an empty line from looking at the line before it, or before the start of the
            // buffer.
            const bool carriageReturn = length > 0 && _buffer[_buffer.size() - 2] == '\r';
            if (length - (carriageReturn ? 1 : 0) > _maximumLineBytes) return false;
            ++_completeLines;
            _currentLineBytes = 0;
            bytes.remove_prefix(piece + 1);
        } else {
            _currentLineBytes += piece;
            bytes = {};
            // One byte over is only the "\r" of an ending still to come.
            if (_currentLineBytes > _maximumLineBytes && _buffer.back() != '\r') return false;
        }
    }
    return true;
}

std::string LineBuffer::Line(std::size_t end) {
    std::string line = _buffer.substr(_start, end - _start);
    // The byte-order mark is looked for once, in the first line handed out; the same bytes at the
    // start of a later line are content.
    if (_first) {
        _first = false;
        if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    }
    return line;
}

std::optional<std::string> LineBuffer::Next() {
    if (_completeLines == 0) return std::nullopt;
    // A complete line is counted, so the search must find its "\n". For "ab\r\n" at _start 0, end
    // is 3, content drops to 2, "ab" is returned and _start becomes 4.
    const std::size_t end = _buffer.find('\n', _start);
    std::size_t content = end;
    if (content > _start && _buffer[content - 1] == '\r') --content;
    std::string line = Line(content);
    _start = end + 1;
    --_completeLines;
    return line;
}

std::optional<std::string> LineBuffer::TakeRest() {
    // Complete lines go first, one per call. After them comes the unended remainder, with a
    // trailing "\r" left in place, and then none on every further call.
    if (_completeLines > 0) return Next();
    std::optional<std::string> rest;
    if (Size() > 0) rest = Line(_buffer.size());
    _buffer.clear();
    _start = 0;
    _currentLineBytes = 0;
    return rest;
}

struct HttpClient::Handles {
    CURLM* Multi = nullptr;
    CURLSH* Share = nullptr;
};

// libcurl holds raw pointers to this object, its body, its header list and its error buffer, so it
// must stay at one address until the easy handle has been cleaned up.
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

    // Streamed replies only.
    bool Streamed = false;
    bool HeadersDone = false;
    bool Paused = false;
    bool LineTooLong = false;
    std::string ContentType;
    LineBuffer Lines{MaximumLineBytes};

    ~Transfer() {
        // The easy handle goes before the header list, which it refers to without a copy. Easy is
        // null when Abort, Finish or the client's destructor has already freed it.
        if (Easy) curl_easy_cleanup(Easy);
        if (Headers) curl_slist_free_all(Headers);
    }

    // libcurl's body callback, run from Pump or from Resume. Returning anything but the number of
    // bytes offered ends the transfer, except for the special pause value.
    static std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        if (transfer->Streamed) {
            // Unread lines pile up no further: libcurl keeps these bytes and offers them again on resume.
            if (transfer->Lines.Size() >= MaximumUnreadStreamBytes) {
                // A paused stream has at least one complete line to read: 4 MiB are unread, while
                // an unfinished line holds at most 1 MiB and one byte. The reader can therefore
                // always take a line and resume the transfer.
                transfer->Paused = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            if (!transfer->Lines.Append(std::string_view(data, bytes))) {
                transfer->LineTooLong = true;
                return 0;  // aborts the transfer with a write error
            }
            return bytes;
        }
        // Checked before appending, so Reply never grows past the limit. The flag lets Finish name
        // the cause, since libcurl itself reports just a write error.
        if (transfer->Reply.size() + bytes > MaximumReplyBytes) {
            transfer->TooLarge = true;
            return 0;  // aborts the transfer with a write error
        }
        transfer->Reply.append(data, bytes);
        return bytes;
    }

    // Notes the status and content type of the final response once its headers have ended.
    static std::size_t Header(char* data, std::size_t size, std::size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        if (transfer->HeadersDone) return bytes;  // trailers
        const std::string_view line(data, bytes);
        if (line.rfind("HTTP/", 0) == 0) {
            transfer->ContentType.clear();  // a new (interim or final) response begins
        } else if (Trim(line).empty()) {
            long status = 0;
            curl_easy_getinfo(transfer->Easy, CURLINFO_RESPONSE_CODE, &status);
            // Interim responses end with an empty line too. After a 103 the flag stays false and
            // the next status line clears the content type; the empty line after a 200 then sets
            // it and lets Open go on.
            if (status >= 200) {
                transfer->HeadersDone = true;
                transfer->Response.Status = static_cast<int>(status);
            }
        } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos &&
                                                                  Lower(std::string(line.substr(0, colon))) == "content-type") {
            transfer->ContentType = std::string(Trim(line.substr(colon + 1)));
        }
        return bytes;
    }
};

// The stream shares the transfer, so buffered lines outlast the client. Client is a plain pointer
// and may be used only while ClientLife has not expired.
struct HttpStream::Parts {
    std::shared_ptr<HttpClient::Transfer> Transfer;
    HttpClient* Client = nullptr;
    std::weak_ptr<char> ClientLife;
};

HttpClient::HttpClient() : _handles(std::make_unique<Handles>()) {
    InitialiseCurl();
    _handles->Multi = curl_multi_init();
    _handles->Share = curl_share_init();
    if (!_handles->Multi || !_handles->Share) {
        // A constructor that throws gets no destructor call, and Handles does not clean up after
        // itself, so whichever handle was made is released here.
        if (_handles->Multi) curl_multi_cleanup(_handles->Multi);
        if (_handles->Share) curl_share_cleanup(_handles->Share);
        throw HttpException("libcurl could not create its transfer handles");
    }
    // Only cookies are shared through this handle. No lock callbacks are set, which is another
    // reason to keep to one thread.
    curl_share_setopt(_handles->Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_multi_setopt(_handles->Multi, CURLMOPT_MAX_HOST_CONNECTIONS, MaximumHostConnections);
}

HttpClient::~HttpClient() {
    // Every easy handle leaves the multi handle (and is freed) before the shared handles go; the
    // waiting POSTs are owned by this client and end as cancelled at their next resume.
    for (auto& [easy, transfer] : _transfers) {
        curl_multi_remove_handle(_handles->Multi, transfer->Easy);
        curl_easy_cleanup(transfer->Easy);
        // Waiting coroutines and open streams may still own the transfer, so the pointer is
        // cleared to keep ~Transfer from freeing the handle twice. An open stream can still hand
        // out its complete lines before it reports this failure.
        transfer->Easy = nullptr;
        transfer->Failure = "The HTTP client was closed";
        transfer->Done = true;
    }
    _transfers.clear();
    curl_multi_cleanup(_handles->Multi);
    curl_share_cleanup(_handles->Share);
}

void HttpClient::CheckAddress(const std::string& url) { CheckedScheme(url); }

std::size_t HttpClient::PostCount() const {
    std::size_t count = 0;
    // Counts by how the reply is read, not by method: a GET sent through Post is included.
    for (const auto& [easy, transfer] : _transfers) count += transfer->Streamed ? 0 : 1;
    return count;
}

// Takes the address and body out of `request`. Until the transfer is entered in the map it has no
// other owner, so a throw on the way destroys it together with its handle and headers.
std::shared_ptr<HttpClient::Transfer> HttpClient::Start(HttpRequest& request, bool streamed) {
    const std::string scheme = CheckedScheme(request.Url);
    if (request.Method != "POST" && request.Method != "GET")
        throw HttpException("The request method '" + request.Method + "' is not supported");
    auto transfer = std::make_shared<Transfer>();
    transfer->Url = std::move(request.Url);
    transfer->Body = std::move(request.Body);
    transfer->Streamed = streamed;

    bool expectGiven = false;
    for (const auto& [name, value] : request.Headers) {
        // A line break would start another header line, and a colon in the name would move the
        // point where the value begins.
        if (name.empty() || HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos)
            throw HttpException("The header '" + name + "' cannot be sent");
        expectGiven = expectGiven || SameName(name, "Expect");
        // "Name:" removes a header libcurl would add; "Name: value" sets it.
        const std::string line = value.empty() ? name + ":" : name + ": " + value;
        // On failure the append returns null and leaves the old list intact, so the result is
        // checked before it replaces the pointer; the transfer then still frees the old list.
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
    if (request.Method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // libcurl does not copy the body, so Body must stay unchanged while the transfer runs. The
        // explicit size lets it contain zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->Body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->Body.size()));
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->Headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    if (streamed) {
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::Header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
        // Without this, the headers of a proxy's answer to CONNECT would reach Header too, and its
        // 200 would be taken for the final response of the server.
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->Error);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    // Keeps libcurl from using signals, which act on the whole process, for its timeouts.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, _handles->Share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine on, with no file
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate matches the host name, besides being valid.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Bodies arrive as sent: nothing is asked for compressed, nothing is decoded.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // Loopback traffic never goes through a proxy from the environment.
    if (scheme == "http") curl_easy_setopt(easy, CURLOPT_PROXY, "");
    const CURLMcode added = curl_multi_add_handle(_handles->Multi, easy);
    if (added != CURLM_OK) throw HttpException(std::string("libcurl refused a transfer: ") + curl_multi_strerror(added));
    // The map keeps the transfer alive while libcurl holds pointers to it, even if no caller waits
    // any longer. Finish and Abort take it out again.
    _transfers[easy] = transfer;
    return transfer;
}

base::Task<HttpResponse> HttpClient::Post(HttpRequest request, base::CancellationToken cancellationToken) {
    if (cancellationToken.IsCancellationRequested()) throw base::TaskCanceledException();
    const std::shared_ptr<Transfer> transfer = Start(request, false);
    // The client may be destroyed during the wait, so `life` must be asked before any member is
    // used afterwards. The predicate owns the transfer and does not touch the client.
    const std::weak_ptr<char> life = Liveness();
    try {
        std::function<bool()> arrived = [transfer] { return transfer->Done; };
        co_await base::Until(std::move(arrived), std::move(cancellationToken));
    } catch (const base::OperationCanceledException&) {
        // Cancelled: the transfer stops here. Gone with the client: it has been stopped already.
        if (!life.expired()) Abort(transfer);
        throw;
    }
    // Only a broken exchange is a failure; a reply with status 404 or 500 is returned like any
    // other.
    if (transfer->Failure) throw HttpException(*transfer->Failure);
    co_return std::move(transfer->Response);
}

base::Task<std::unique_ptr<HttpStream>> HttpClient::Open(HttpRequest request, base::CancellationToken cancellationToken) {
    if (cancellationToken.IsCancellationRequested()) throw base::TaskCanceledException();
    const std::shared_ptr<Transfer> transfer = Start(request, true);
    const std::weak_ptr<char> life = Liveness();
    try {
        std::function<bool()> headed = [transfer] { return transfer->HeadersDone || transfer->Done; };
        co_await base::Until(std::move(headed), std::move(cancellationToken));
    } catch (const base::OperationCanceledException&) {
        if (!life.expired()) Abort(transfer);
        throw;
    }
    // Tests the headers and not Failure: if the transfer broke after them, the stream is still
    // returned, and ReadLine gives out the complete lines before it throws.
    if (!transfer->HeadersDone) throw HttpException(transfer->Failure.value_or("The reply from " + transfer->Url + " had no headers"));
    auto parts = std::make_unique<HttpStream::Parts>();
    parts->Transfer = transfer;
    parts->Client = this;
    parts->ClientLife = life;
    auto stream = std::unique_ptr<HttpStream>(new HttpStream(std::move(parts)));
    stream->_status = transfer->Response.Status;
    stream->_contentType = transfer->ContentType;
    co_return stream;
}

void HttpClient::Abort(const std::shared_ptr<Transfer>& transfer) {
    // Makes a second call, or one after the normal end, do nothing; cancelled waits and Close
    // depend on that.
    if (transfer->Done || !transfer->Easy) return;
    curl_multi_remove_handle(_handles->Multi, transfer->Easy);
    // Easy is the key in the map, so the entry is erased before the pointer is cleared. Callers
    // pass a pointer of their own, because erasing drops the map's.
    _transfers.erase(transfer->Easy);
    curl_easy_cleanup(transfer->Easy);
    transfer->Easy = nullptr;
    transfer->Failure = "The transfer was aborted";
    transfer->Done = true;
}

void HttpClient::Resume(const std::shared_ptr<Transfer>& transfer) {
    if (!transfer->Paused || transfer->Done || !transfer->Easy) return;
    // Cleared before the call below, since Write may run inside it and set the flag again.
    // Clearing it afterwards would lose that second pause and leave the stream stuck.
    transfer->Paused = false;
    // May deliver the held bytes at once (and pause again).
    curl_easy_pause(transfer->Easy, CURLPAUSE_CONT);
}

void HttpClient::Finish(const std::shared_ptr<Transfer>& transfer, int result) {
    const auto code = static_cast<CURLcode>(result);
    if (code != CURLE_OK) {
        // Exceeding either limit makes libcurl report the same write error, so the flags are
        // tested before its own message is used.
        if (transfer->TooLarge)
            transfer->Failure = "The reply from " + transfer->Url + " is larger than " +
                                std::to_string(MaximumReplyBytes) + " bytes";
        else if (transfer->LineTooLong)
            transfer->Failure = "A line of the stream from " + transfer->Url + " is longer than " +
                                std::to_string(MaximumLineBytes) + " bytes";
        else
            transfer->Failure = "Request to " + transfer->Url + " failed: " +
                                (transfer->Error[0] ? std::string(transfer->Error) : std::string(curl_easy_strerror(code)));
    } else if (!transfer->Streamed) {
        // Status and content type are read while the easy handle exists. The content type text
        // belongs to the handle, so it is copied, and it is null when the header was absent.
        long status = 0;
        curl_easy_getinfo(transfer->Easy, CURLINFO_RESPONSE_CODE, &status);
        char* contentType = nullptr;
        curl_easy_getinfo(transfer->Easy, CURLINFO_CONTENT_TYPE, &contentType);
        transfer->Response.Status = static_cast<int>(status);
        transfer->Response.ContentType = contentType ? contentType : "";
        transfer->Response.Body = std::move(transfer->Reply);
    } else if (!transfer->HeadersDone) {
        transfer->Failure = "The reply from " + transfer->Url + " ended before its headers";
    }
    curl_multi_remove_handle(_handles->Multi, transfer->Easy);
    _transfers.erase(transfer->Easy);
    // The handle goes now, while the shared cookie store it refers to is certainly still there.
    curl_easy_cleanup(transfer->Easy);
    transfer->Easy = nullptr;
    transfer->Done = true;
}

HttpStream::HttpStream(std::unique_ptr<Parts> parts) : _parts(std::move(parts)) {}

HttpStream::~HttpStream() { Close(); }

void HttpStream::Close() {
    _closed = true;
    // Once the client has gone there is nothing to abort, because its destructor has already
    // stopped the transfer.
    if (!_parts->ClientLife.expired()) _parts->Client->Abort(_parts->Transfer);
}

bool HttpStream::IsEnded() const {
    const auto& transfer = *_parts->Transfer;
    // A transfer that completed normally is not ended while bytes are unread, so callers can still
    // fetch the last lines. After a failure this is true even if ReadLine has complete lines left.
    return _closed || (transfer.Done && (transfer.Failure || transfer.Lines.Size() == 0));
}

base::Task<std::optional<std::string>> HttpStream::ReadLine(base::CancellationToken cancellationToken) {
    // Cancellation takes precedence over buffered lines: they are given up along with the stream.
    if (cancellationToken.IsCancellationRequested()) {
        Close();
        throw base::TaskCanceledException();
    }
    // A copy is held because the stream, and _parts with it, may be destroyed while this read
    // waits.
    const std::shared_ptr<HttpClient::Transfer> transfer = _parts->Transfer;
    const std::weak_ptr<char> life = Liveness();
    for (;;) {
        if (_closed) throw HttpException("The stream from " + transfer->Url + " is closed");
        if (std::optional<std::string> line = transfer->Lines.Next()) {
            // Tried after each line, though it acts only on a paused transfer. If the buffer is
            // still at the limit, Write simply pauses again.
            if (!_parts->ClientLife.expired()) _parts->Client->Resume(transfer);
            co_return line;
        }
        if (transfer->Done) {
            // Lines that arrived before a break are still handed out; a torn last line is not.
            if (transfer->Failure) throw HttpException(*transfer->Failure);
            // No complete line is left here, so this gives the last line if it had no ending, and
            // none on later reads.
            co_return transfer->Lines.TakeRest();
        }
        try {
            std::function<bool()> more = [transfer] { return transfer->Lines.HasLine() || transfer->Done; };
            // The token is copied, not moved, because the loop may come round and wait again.
            co_await base::Until(std::move(more), cancellationToken);
        } catch (const base::OperationCanceledException&) {
            // Cancelled: the transfer stops. Gone with the stream: its destructor has stopped it.
            if (!life.expired()) Close();
            throw;
        }
    }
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
        // A copy, not a reference into the map: Finish erases the entry and goes on using the
        // transfer afterwards.
        const std::shared_ptr<Transfer> transfer = found->second;
        Finish(transfer, result);
    }
}

void HttpClient::Wait(std::chrono::milliseconds timeout) {
    // Clamped before the narrowing to int: a negative timeout becomes 0 and 100000 ms becomes
    // 60000. This only waits, so a Pump must follow to move the data.
    curl_multi_poll(_handles->Multi, nullptr, 0, static_cast<int>(std::clamp<long long>(timeout.count(), 0, 60'000)),
                    nullptr);
}

void HttpClient::ClearCookies() {
    CURL* easy = curl_easy_init();
    if (!easy) throw HttpException("libcurl could not create a handle to clear the cookies");
    // The cookies live in the share, so a temporary handle attached to it can erase them for every
    // transfer.
    curl_easy_setopt(easy, CURLOPT_SHARE, _handles->Share);
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(easy);
}

}  // namespace platform
