/*
 * Runs one search over a UDP socket. InitSocket opens the socket and binds it for an adapter, and
 * SendSearch sends the stored request to the broadcast address. A listener thread drives an asio
 * io_context whose receive chain decodes each reply and hands it to the owner's callback. The
 * owner calls StartListen, then StartSearch, then StopListen. The listener idles on a condition
 * variable until InitSocket sets m_bActive and leaves once m_bStop is set; StopListen also stops
 * the io_context to end a running receive.
 */
#include "discovery/search_ipc.h"

#include <asio/ip/address_v4.hpp>
#include <asio/post.hpp>
#include <cerrno>
#include <cstring>

#include "discovery/search_codec.h"
#include "net/adapter_socket.h"
#include "text/lang_text.h"
#include "trace/trace.h"

#ifdef __linux__
#include <netinet/in.h>
#include <sys/socket.h>
#else
#ifdef _WIN32
#include <winsock2.h>
#endif
#endif

namespace vexlor {

namespace {
// Big enough for a burst of a thousand replies; the kernel may cap what it grants.
constexpr int kWantedReceiveBuffer = 8 * 1024 * 1024;
constexpr auto kIdleWait = std::chrono::milliseconds(100);

// Asks for 8 MiB, checks what was granted and, below kSearchReceiveBuffer, asks for that instead;
// `granted` gets the size the socket reports afterwards.
void setReceiveBuffer(asio::ip::udp::socket& s, int& granted) {
#ifdef __linux__
    int fd = s.native_handle();
    int want = kWantedReceiveBuffer;
    // SO_RCVBUFFORCE passes the system limit when the process may do so; else ask politely.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &want, sizeof want) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
    int got = 0;
    socklen_t len = sizeof got;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len);
    // A kernel that clamped the large request below 102400 bytes is asked again for the smaller
    // size.
    if (got < kSearchReceiveBuffer) {
        want = kSearchReceiveBuffer;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
        getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len);
    }
    granted = got;
#else
    asio::error_code ec;
    s.set_option(asio::socket_base::receive_buffer_size(kWantedReceiveBuffer), ec);
    // The smaller size is tried only where the large one is refused with an error; a silent clamp
    // is not caught here.
    if (ec) s.set_option(asio::socket_base::receive_buffer_size(kSearchReceiveBuffer), ec);
    asio::socket_base::receive_buffer_size got;
    s.get_option(got, ec);
    granted = got.value();
#endif
}
}  // namespace

// Holds at most 1024 bytes per datagram, the size the decoder's view copies.
SearchIPC::SearchIPC() : m_rxBuffer(kReceiveBufferSize) {}

SearchIPC::~SearchIPC() {
    // The owner stops the listener first; a forgotten one is stopped here rather than left
    // running on a destroyed engine.
    if (m_hThread.joinable()) StopListen();
    // Covers a socket left open when no listener ran.
    closeSocket();
}

void SearchIPC::SetBindIPAddr(std::string_view ip) {
    m_strBindIp = ip;
    Trace("SearchIPC::SetBindIPAddr {}", m_strBindIp);
}

void SearchIPC::SetSearchData(std::span<const uint8_t> request) {
    m_pSearchData.assign(request.begin(), request.end());
    m_nSearchLen = static_cast<int>(m_pSearchData.size());
}

void SearchIPC::closeSocket() {
    // A second call finds no socket and does nothing; close errors are ignored.
    if (m_sock) {
        asio::error_code ec;
        m_sock->close(ec);
        m_sock.reset();
    }
}

bool SearchIPC::bindSocket(int port, asio::error_code& ec) {
    ec.clear();
    // An untied socket needs the bind address to parse as IPv4; a bad string fails here with its
    // error code instead of binding.
    if (m_strInterface.empty()) asio::ip::make_address_v4(m_strBindIp, ec);  // no address: no bind
    if (ec) return false;
    // AdapterBindAddress picks the local address from whether the socket is tied to an interface
    // and from the adapter address.
    const asio::ip::address_v4 local = AdapterBindAddress(!m_strInterface.empty(), m_strBindIp);
    m_sock->bind(asio::ip::udp::endpoint(local, static_cast<unsigned short>(port)), ec);
    return !ec;
}

bool SearchIPC::InitSocket() {
    // A repeated call starts from a fresh socket.
    closeSocket();
    if (m_strBindIp.empty()) {
        Trace("InitSocket() no adapter address to bind to");
        return false;
    }
    asio::error_code ec;
    m_sock = std::make_unique<asio::ip::udp::socket>(m_io);
    m_sock->open(asio::ip::udp::v4(), ec);
    if (ec) {
        m_sock.reset();
        return false;
    }
    // The broadcast option's result is not checked; ec is reused below.
    m_sock->set_option(asio::socket_base::broadcast(true), ec);
    setReceiveBuffer(*m_sock, m_nReceiveBuffer);

    // Receives broadcast replies too, and only those that arrive on the adapter.
    m_strInterface = TieToAdapter(*m_sock, m_strBindIp);

    asio::error_code bindError;
    // On failure the fallback port is tried, and m_nPort keeps it, so the destination port and
    // port() then give the fallback.
    if (!bindSocket(m_nPort, bindError)) {
        Trace("InitSocket() bind error nRet({}) nError({}) 1", -1, bindError.value());
        m_nPort = m_nFallbackPort;
        if (!bindSocket(m_nPort, bindError)) {
            Trace("InitSocket() bind error nRet({}) nError({}) 2", -1, bindError.value());
            // Only an address-in-use error on the fallback port reaches the notifier; other bind
            // errors just fail.
            closeSocket();
            // Asio maps both EADDRINUSE and Winsock's WSAEADDRINUSE to this one value.
            if (bindError == asio::error::address_in_use && m_pNotifier != nullptr)
                m_pNotifier->showMessage(fixed_text::kPortInUse);
            return false;
        }
    }
    // Kept so ReadDataFormSocket can drop the echo of its own broadcast.
    m_ownEndpoint = m_sock->local_endpoint(ec);
    // For a tied socket the echo's source is taken as the adapter address with the bound port, so
    // the endpoint is rebuilt from those.
    if (m_strInterface.empty() == false)
        m_ownEndpoint = asio::ip::udp::endpoint(asio::ip::make_address_v4(m_strBindIp, ec),
                                                m_ownEndpoint.port());
    m_addrDest = asio::ip::udp::endpoint(asio::ip::make_address_v4(m_strBroadcast, ec),
                                         static_cast<unsigned short>(m_nPort));
    if (ec)
        m_addrDest = asio::ip::udp::endpoint(asio::ip::address_v4::broadcast(),
                                             static_cast<unsigned short>(m_nPort));
    // Set before the wake; taking the mutex before notifying means a listener between its
    // predicate check and its wait cannot miss it.
    m_bActive.store(1);
    { std::lock_guard lk(m_wakeMutex); }
    m_wake.notify_all();
    return true;
}

bool SearchIPC::SendSearch() {
    Trace("enter SearchIPC::SendSearch()");
    // False only with no request or no socket; a failed send is traced and still returns true, so
    // StartSearch succeeds and replies are awaited.
    if (m_pSearchData.empty() || !m_sock) return false;
    Trace("SearchIPC::WriteSocket ");
    // Sent with the raw handle: the listener thread owns the asio socket object meanwhile.
    if (!SendFromAdapter(*m_sock, m_addrDest, m_pSearchData, !m_strInterface.empty(), m_strBindIp))
        Trace("SearchIPC::SendSearch send error {}", errno);
    return true;
}

// hExitEvent is only stored.
int SearchIPC::StartSearch(void* hExitEvent) {
    Trace("  SearchIPC::StartSearch(HANDLE hExitEvent)");
    m_hExitEvent = hExitEvent;
    // Resets every flag and closes the socket, so a failed start leaves nothing bound.
    auto cleanUp = [this] {
        m_bStarted.store(0);
        m_bActive.store(0);
        closeSocket();
    };
    if (m_bStarted.load() == 0) {
        // Checked before the socket exists: InitSocket wakes the listener, which must never
        // read a socket that is closed again at once.
        if (!m_strBindIp.empty() && m_pSearchData.empty()) {
            Trace("failed line:769 ");
            cleanUp();
            return kSearchNoRequest;
        }
        // Also fails for an empty bind address, which InitSocket refuses.
        if (!InitSocket()) {
            cleanUp();
            return kSearchSocketFailed;
        }
        if (!SendSearch()) {
            cleanUp();
            return kSearchNoRequest;
        }
        m_bStarted.store(1);
        return kSearchOk;
    }
    // Later starts resend on the socket already bound, without InitSocket.
    if (m_pSearchData.empty()) {
        Trace("failed line:769 ");
        cleanUp();
        return kSearchNoRequest;
    }
    SendSearch();
    Trace(" search OK");
    m_bStarted.store(1);
    return kSearchOk;
}

bool SearchIPC::StartListen() {
    // One listener at a time; a second call returns false while the first still runs.
    if (m_hThread.joinable()) return false;
    try {
        m_hThread = std::thread([this] { ProcessListenThread(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void SearchIPC::armReceive() {
    m_sock->async_receive_from(asio::buffer(m_rxBuffer), m_from,
                               [this](const asio::error_code& ec, size_t bytes) {
                                   // Cancelled by a stop or a close: the chain ends without
                                   // re-arming.
                                   if (ec == asio::error::operation_aborted) return;
                                   // Other errors are traced and the receive is armed again, so
                                   // one bad datagram does not end listening.
                                   if (ec) {
                                       Trace("SearchIPC::ReadDataFormSocket error {}", ec.value());
                                   } else {
                                       ReadDataFormSocket(bytes);
                                   }
                                   if (m_bStop.load() == 0) armReceive();
                               });
}

void SearchIPC::ReadDataFormSocket(size_t bytes) {
    Trace(" SearchIPC::ReadDataFormSocket() ");
    // m_from, filled by the receive, is compared with the endpoint InitSocket recorded.
    if (m_from == m_ownEndpoint) return;  // the echo of our own request
    auto reply = DecodeSearchReply(std::span(m_rxBuffer.data(), bytes));
    if (!reply) return;
    if (reply->code == kReplyC3) {
        Trace("ReadDataFormSocket() 0xC3");
        Trace("{}", reply->info.szIp);
        Trace("{}", reply->info.szMac);
    }
    // The callback runs on the listener thread.
    UserCallBkFunc(reply->code, &reply->info);
}

void SearchIPC::ProcessListenThread() {
    Trace("SearchIPC::ProcessListenThread() ");
    while (m_bStop.load() == 0) {
        if (m_bActive.load() == 0) {
            std::unique_lock lk(m_wakeMutex);
            // Wakes at least every 100 ms even without a notify, so a missed signal costs one
            // interval.
            m_wake.wait_for(lk, kIdleWait,
                            [this] { return m_bActive.load() != 0 || m_bStop.load() != 0; });
            continue;
        }
        // After a stop, run() returns at once until restart() is called.
        m_io.restart();
        // StopListen may have stopped the context before restart() cleared that; checking m_bStop
        // here keeps run() from blocking past a stop.
        if (m_bStop.load() != 0) break;
        armReceive();
        // Also returns when the receive chain ends, after which the loop checks the flags again.
        m_io.run();  // until StopListen stops the context
    }
    Trace("leave   receive info     SearchIPC::ProcessListenThread()  ");
}

void SearchIPC::UserCallBkFunc(int code, CamInfo* record) {
    Trace(" SearchIPC::UserCallBkFunc");
    // Callback and user are read atomically because RunSearch sets and clears them from another
    // thread; with no callback the record is dropped.
    SearchCallback cb = m_pfnCallback.load();
    if (cb != nullptr) cb(code, record, m_pUser.load());
}

void SearchIPC::StopListen() {
    if (m_hThread.joinable()) {
        // Set first so the handler's re-arm check and the loop both see it before the context is
        // stopped.
        m_bStop.store(1);
        { std::lock_guard lk(m_wakeMutex); }
        m_wake.notify_all();
        m_io.stop();
        m_hThread.join();
    }
    // m_bStop stays 1 afterwards, so 0 must be stored before the next listener starts, as
    // RunSearch does.
    m_bActive.store(0);
    closeSocket();
    m_pfnCallback.store(nullptr);
    m_bStarted.store(0);
    m_bStop.store(1);
}

}  // namespace vexlor
