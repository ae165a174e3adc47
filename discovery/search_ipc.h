#pragma once
// The search engine: broadcasts one search request from the chosen adapter and hands every
// reply, decoded into a CamInfo, to the owner's callback on a listener thread.
//
// The listener blocks on the socket (no polling) and wakes at once when stopped. On Linux the
// socket is tied to the adapter's interface and bound to the wildcard address, so it receives
// replies sent by unicast and by broadcast, from that adapter only; on the loopback adapter it
// is bound to the adapter's address (loopback devices answer by unicast).
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "discovery/cam_info.h"
#include "text/user_notifier.h"

namespace vexlor {

inline constexpr int kSearchPort = 5050;
inline constexpr int kSearchFallbackPort = 15432;
inline constexpr int kSearchOk = 0;
inline constexpr int kSearchSocketFailed = 5;
inline constexpr int kSearchNoRequest = 6;
inline constexpr int kSearchReceiveBuffer = 102400;  // the least the socket gets

using SearchCallback = void (*)(int code, CamInfo* record, void* user);

class SearchIPC {
  public:
    SearchIPC();
    virtual ~SearchIPC();
    SearchIPC(const SearchIPC&) = delete;
    SearchIPC& operator=(const SearchIPC&) = delete;

    void SetBindIPAddr(std::string_view ip);
    void SetSearchData(std::span<const uint8_t> request);
    int StartSearch(void* hExitEvent = nullptr);
    bool InitSocket();
    bool SendSearch();
    // Starts the listener thread (the owner's step before StartSearch); false if it cannot.
    bool StartListen();
    virtual void ProcessListenThread();
    void UserCallBkFunc(int code, CamInfo* record);
    void StopListen();

    // Seams: where the request goes (default 255.255.255.255) and who is told that the
    // port is in use (default: nobody).
    void SetBroadcastAddress(std::string_view address) { m_strBroadcast = address; }
    void SetNotifier(IUserNotifier* notifier) { m_pNotifier = notifier; }
    // Tests that run side by side on loopback use ports of their own.
    void SetPorts(int primary, int fallback) {
        m_nPort = primary;
        m_nFallbackPort = fallback;
    }

    int port() const { return m_nPort; }
    int receiveBufferBytes() const { return m_nReceiveBuffer; }
    bool listening() const { return m_hThread.joinable(); }

    std::atomic<SearchCallback> m_pfnCallback{nullptr};
    std::atomic<void*> m_pUser{nullptr};
    std::atomic<int> m_bStop{0};

  private:
    void armReceive();
    void ReadDataFormSocket(size_t bytes);
    void closeSocket();
    bool bindSocket(int port, asio::error_code& ec);

    asio::io_context m_io;
    std::unique_ptr<asio::ip::udp::socket> m_sock;
    asio::ip::udp::endpoint m_addrDest;
    asio::ip::udp::endpoint m_from;
    asio::ip::udp::endpoint m_ownEndpoint;
    std::vector<uint8_t> m_rxBuffer;
    std::atomic<int> m_bActive{0};
    std::atomic<int> m_bStarted{0};
    std::thread m_hThread;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    void* m_hExitEvent = nullptr;
    std::string m_strBindIp;
    std::string m_strBroadcast = "255.255.255.255";
    std::string m_strInterface;  // interface the socket is tied to (Linux), empty if none
    int m_nPort = kSearchPort;
    int m_nFallbackPort = kSearchFallbackPort;
    int m_nReceiveBuffer = 0;
    std::vector<uint8_t> m_pSearchData;
    int m_nSearchLen = 0;
    IUserNotifier* m_pNotifier = nullptr;
};

}  // namespace vexlor
