/*
 * Keeps the process-wide login values behind a mutex and runs the login sequence on a subscriber.
 * Install hooks connecting and the heartbeat. A connect sends the login request, and a successful
 * login reply triggers the code table request. Once the code table is settled, or has failed, on
 * its first attempt, the ex-rights request follows. Refused code tables are asked for again
 * through Post, up to kCodeTableTries requests. Every reply handler holds only a weak_ptr to the
 * session, so replies that arrive after it is gone end their registration.
 */
#include "net/LoginSession.h"

#include "foundation/Buffer.h"
#include "foundation/Crc16.h"
#include "foundation/Config.h"
#include "foundation/ParseError.h"
#include "foundation/TextCodec.h"
#include "protocol/DataHead.h"
#include "net/NetLog.h"
#include "net/Subscriber.h"
#include "protocol/Bodies.h"
#include "protocol/Wire.h"

namespace {
// Guards every read and write of g_login; readers receive copies, so they never hold the lock.
std::mutex g_loginMutex;
LoginValues g_login;

// Builds a request in buffer and writes it to the connection when it is established.
void WriteRequest(const ConnectionPtr& connection, CBuffer& buffer, uint16_t command,
                  int64_t serial) {
    // StartRequest has reserved CDataHead::kSize bytes ahead of the body; the head with its
    // command and serial is written here, after the body.
    CDataHead head;
    head.m_nSerial = serial;
    head.WriteToBuffer(buffer, command);
    // When the connection is missing or not connected, the request is built but not sent, and any
    // reply registration made for it remains.
    if (connection && connection->IsConnected())
        connection->Send(buffer.GetData(), buffer.GetLength());
}

void StartRequest(CBuffer& buffer) {
    buffer.Clear();
    buffer.Extend(uint32_t(CDataHead::kSize));
}
}  // namespace

LoginValues GetLoginValues() {
    std::lock_guard lock(g_loginMutex);
    return g_login;
}

std::string GetAccountName() {
    std::lock_guard lock(g_loginMutex);
    return g_login.m_strAccountName;
}

void SetLoginPassword(const std::string& base64Text, const std::string& user) {
    std::lock_guard lock(g_loginMutex);
    // The password is kept with its user so that StoreLogin can tell whether an empty box means
    // this account's password.
    g_login.m_strPasswordText = base64Text;
    g_login.m_strPasswordUser = user;
}

void SetGuestLogin(bool guest) {
    std::lock_guard lock(g_loginMutex);
    g_login.m_nGuest = guest ? 1 : 0;
}

// ---------------------------------------------------------------------------------------

namespace {
using Step = CLoginSession::Ui::Step;
}  // namespace

class CLoginSession::CCodeTableDownload {
public:
    // again: a download asked for after a damaged one; the ex-rights request that follows
    // the first one has been made already.
    CCodeTableDownload(std::weak_ptr<CLoginSession> session, bool again)
        : m_session(std::move(session)), m_bAgain(again) {}

    // Returns false while more chunks are expected and true once this download is over in any way,
    // including when the session is gone.
    bool OnReply(const ConnectionPtr& connection, CBuffer& body) {
        auto session = m_session.lock();
        if (!session) return true;
        const wire::ChunkScheme& scheme = wire::kCodeTableChunks;
        wire::ChunkReply reply;
        try {
            reply.Decode(body, scheme);
        } catch (const CParseError& e) {
            m_download.Reset();
            NetLog(std::string("code table download dropped: ") + e.what());
            return Fail(*session, connection, body, "数据格式不对");
        }
        const uint8_t flags = reply.flags;
        // "Current" means the server considers the held table up to date: no chunk is stored and
        // the download counts as finished.
        bool current = reply.IsCurrent(scheme, false);
        bool last = current || reply.IsLast(scheme);
        if (!current) {
            // Only the first chunk starts the download; Begin refuses a total above
            // kMaxCodeTableDownload.
            if (reply.IsFirst(scheme) && !m_download.Begin(reply.total, wire::kMaxCodeTableDownload))
                return Fail(*session, connection, body, "大小超出范围");
            // The checksum is taken from the last chunk only; it stays 0 when none arrives.
            if (reply.IsLast(scheme)) m_nServerChecksum = reply.checksum;
            if (!m_download.Add(reply.chunk)) return Fail(*session, connection, body, "数据格式不对");
        }
        if (!last) {
            // Only a first chunk that is not also the last one shows the popup.
            if (session->m_ui.m_onProgress)
                session->m_ui.m_onProgress(
                    "正在下载码表...", m_download.GetTotal(), m_download.GetReceived(),
                    flags == wire::kCodeTableFirst ? Step::kShow : Step::kAdvance);
            return false;
        }
        if (session->m_ui.m_onProgress)
            session->m_ui.m_onProgress("正在下载码表...", m_download.GetTotal(),
                                       m_download.GetReceived(), Step::kHide);
        if (current) {
            // A null pointer tells the owner that the held table stays in use.
            if (session->m_tables.m_onCodeTable) session->m_tables.m_onCodeTable(nullptr);
        } else if (m_download.IsComplete()) {
            std::vector<uint8_t> fresh = m_download.Take();
            // The last chunk carries the CRC of the compressed table, the one a request
            // names: a table that does not match it was damaged on the way (the stream
            // itself has no check, and a flipped byte decodes to other codes and names).
            // A server that sends no checksum (0) is taken at its word.
            if (m_nServerChecksum != 0 && Crc16(fresh.size(), fresh.data()) != m_nServerChecksum) {
                NetLog("code table download dropped: its CRC does not match the server's");
                session->CodeTableRefused("校验和不符");
            } else if (session->m_tables.m_onCodeTable) {
                session->m_tables.m_onCodeTable(&fresh);
            }
        } else {
            NetLog("code table download ended short of its announced size; the held table stays");
            session->CodeTableRefused("下载不完整");
        }
        // The ex-rights request is sent after the code table outcome has been handed over, and
        // only after the first download; a retry does not send it again.
        if (!m_bAgain) session->SendExRightsRequest(body, connection);
        return true;
    }

private:
    bool Fail(CLoginSession& session, const ConnectionPtr& connection, CBuffer& body,
              const char* reason) {
        // The download's error is logged before Reset can clear it.
        if (!m_download.GetError().empty())
            NetLog("code table download dropped: " + m_download.GetError());
        m_download.Reset();
        if (session.m_ui.m_onProgress)
            session.m_ui.m_onProgress("正在下载码表...", 0, 0, Step::kHide);
        session.CodeTableRefused(reason);
        // Even a failed first download leads on to the ex-rights request, so ex-rights data does
        // not depend on the code table.
        if (!m_bAgain) session.SendExRightsRequest(body, connection);
        return true;
    }

    std::weak_ptr<CLoginSession> m_session;
    const bool m_bAgain;
    CChunkedDownload m_download;
    uint16_t m_nServerChecksum = 0;  // the CRC the last chunk carries
};

class CLoginSession::CExRightsDownload {
public:
    explicit CExRightsDownload(std::weak_ptr<CLoginSession> session)
        : m_session(std::move(session)) {}

    bool OnReply(CBuffer& body) {
        auto session = m_session.lock();
        if (!session) return true;
        const wire::ChunkScheme& scheme = wire::kExRightsChunks;
        wire::ChunkReply reply;
        try {
            // Decoding depends on whether a first chunk has been seen, so the started state is
            // passed in.
            reply.Decode(body, scheme, m_download.IsStarted());
        } catch (const CParseError& e) {
            m_download.Reset();
            NetLog(std::string("ex-rights download dropped: ") + e.what());
            return Fail(*session);
        }
        const uint8_t flags = reply.flags;
        // An up-to-date reply downloads nothing; the popup is only hidden and the registration
        // ends.
        if (reply.IsCurrent(scheme, m_download.IsStarted())) {
            if (session->m_ui.m_onProgress)
                session->m_ui.m_onProgress("正在下载除权数据...", 0, 0, Step::kHide);
            return true;
        }
        if (reply.IsFirst(scheme) && !m_download.Begin(reply.total, wire::kMaxExRightsDownload))
            return Fail(*session);
        if (!m_download.Add(reply.chunk)) return Fail(*session);
        // The flags are tested bit by bit here, unlike the code table's exact comparison with its
        // first-chunk value.
        if (!(flags & wire::kExRightsLast)) {
            if (session->m_ui.m_onProgress)
                session->m_ui.m_onProgress(
                    "正在下载除权数据...", m_download.GetTotal(), m_download.GetReceived(),
                    (flags & wire::kExRightsFirst) ? Step::kShow : Step::kAdvance);
            return false;
        }
        if (session->m_ui.m_onProgress)
            session->m_ui.m_onProgress("正在下载除权数据...", m_download.GetTotal(),
                                       m_download.GetReceived(), Step::kHide);
        // A short download hands nothing over, so the owner keeps the table it holds.
        if (!m_download.IsComplete()) {
            NetLog("ex-rights download ended short of its announced size; the held table stays");
            return true;
        }
        if (session->m_tables.m_onExRights) session->m_tables.m_onExRights(m_download.Take());
        return true;
    }

private:
    bool Fail(CLoginSession& session) {
        if (!m_download.GetError().empty())
            NetLog("ex-rights download dropped: " + m_download.GetError());
        m_download.Reset();
        if (session.m_ui.m_onProgress)
            session.m_ui.m_onProgress("正在下载除权数据...", 0, 0, Step::kHide);
        return true;
    }

    std::weak_ptr<CLoginSession> m_session;
    CChunkedDownload m_download;
};

// ---------------------------------------------------------------------------------------

CLoginSession::CLoginSession(CSubscriber& subscriber, Tables tables, Ui ui)
    : m_subscriber(subscriber),
      m_tables(std::move(tables)),
      m_ui(std::move(ui)),
      m_strAccountHost(GetConfigString("system", "account", "host", "")) {
    // With no "system"/"account"/"host" setting, the account host falls back to the loopback
    // address.
    if (m_strAccountHost.empty()) m_strAccountHost = "127.0.0.1";
}

void CLoginSession::Install() {
    std::weak_ptr<CLoginSession> weak = Weak();
    // The hooks capture a weak_ptr, so a hook that fires after the session is gone does nothing.
    m_subscriber.m_onConnectHook = [weak](const ConnectionPtr& connection, CBuffer& scratch) {
        if (auto self = weak.lock()) self->SendLoginRequest(connection, scratch);
    };
    m_subscriber.m_heartbeatHook = [weak](const ConnectionPtr& connection, CBuffer& scratch) {
        if (auto self = weak.lock()) self->SendKeepAlive(connection, scratch);
    };
}

void CLoginSession::SendLoginRequest(const ConnectionPtr& connection, CBuffer& scratch) {
    int64_t serial = CDataHead::NextSerial();
    m_pLoginConnection = connection;
    // Each login starts the count afresh; the first code table request counts as try 1.
    m_nCodeTableTries = 1;
    std::weak_ptr<CLoginSession> weak = Weak();
    // The reply is registered before anything is sent, so a fast reply always finds its handler.
    m_subscriber.RegisterReply(serial, OwnerTag(this),
                               [weak](const CDataHead& head, CBuffer& body) {
                                   auto self = weak.lock();
                                   return self ? self->OnLoginReply(head, body) : true;
                               });

    std::string user = GetConfigString("system", "host", "username", "");
    LoginValues values = GetLoginValues();
    std::string link;
    if (!user.empty()) link = MakeAccountLink(m_strAccountHost, user, values.m_strPasswordText);
    // A guest login is sent when no user name is stored, when no link can be made, or when the
    // guest flag is set.
    uint16_t command = (link.empty() || values.m_nGuest) ? wire::kGuestLogin : wire::kLogin;
    // Remembered so that the reply handler can drop any account name a server returns for a guest.
    m_bGuestSent = command == wire::kGuestLogin;

    StartRequest(scratch);
    wire::LoginRequest{link}.Encode(scratch);
    WriteRequest(connection, scratch, command, serial);
    // Stays 1 until OnLoginReply clears it.
    m_subscriber.m_nLoginPending = 1;
}

bool CLoginSession::OnLoginReply(const CDataHead&, CBuffer& body) {
    wire::LoginReply reply;
    reply.Decode(body);  // a short reply throws to the dispatcher; the entry stays
    const uint8_t result = reply.result;
    const std::string& text = reply.text;  // the one wire text that is UTF-8 already
    // Whatever a server sends, a guest has no account name.
    std::string account = m_bGuestSent ? std::string() : AnsiToUtf8(reply.account);
    std::vector<std::string> strings;
    for (const std::string& s : reply.strings) strings.push_back(AnsiToUtf8(s));
    {
        std::lock_guard lock(g_loginMutex);
        g_login.m_strAccountName = account;
        // Server strings are appended and never cleared here, so they build up across logins in
        // the run.
        for (auto& s : strings) g_login.m_serverStrings.push_back(std::move(s));
    }
    m_subscriber.m_nLoginPending = 0;
    // Only a result of 1 is success; any other value is reported as a refusal, passed on as
    // int8_t.
    if (result != 1) {
        m_subscriber.m_nLoggedIn = 0;
        NetLog("login refused: " + text);
        if (m_ui.m_onLoginResult) m_ui.m_onLoginResult(int8_t(result), text);
        return true;
    }
    m_subscriber.m_nLoggedIn = 1;
    m_subscriber.OnLoggedIn();
    if (m_ui.m_onLoginResult) m_ui.m_onLoginResult(1, text);
    // Uses the connection recorded at login; if it has expired, the lock yields null and nothing
    // is sent. The order is result callback, then the code table request, then m_onLoggedIn.
    SendCodeTableRequest(m_pLoginConnection.lock(), body);
    if (m_ui.m_onLoggedIn) m_ui.m_onLoggedIn();
    return true;
}

void CLoginSession::SendKeepAlive(const ConnectionPtr& connection, CBuffer& scratch) {
    StartRequest(scratch);
    WriteRequest(connection, scratch, wire::kKeepAlive, CDataHead::NextSerial());
}

void CLoginSession::CodeTableRefused(const std::string& reason) {
    std::weak_ptr<CLoginSession> weak = Weak();
    // The retry is deferred through Post rather than run inside the reply handler that reported
    // the refusal.
    m_subscriber.Post([weak, reason] {
        auto self = weak.lock();
        if (!self) return;
        ConnectionPtr connection = self->m_pLoginConnection.lock();
        // Refused on a connection that has gone meanwhile: the next login asks anew.
        if (!connection || self->m_subscriber.m_nLoggedIn.load() == 0) return;
        // With the count starting at 1, each refusal below the limit sends another request; once
        // kCodeTableTries requests have been refused, the failure callback runs.
        if (self->m_nCodeTableTries < kCodeTableTries) {
            ++self->m_nCodeTableTries;
            NetLog("code table refused (" + reason + "), asked again");
            CBuffer buffer;
            // A fresh buffer is used because no scratch buffer is passed in here; again=true keeps
            // the ex-rights request from being sent twice.
            self->SendCodeTableRequest(connection, buffer, /*again=*/true);
            return;
        }
        NetLog("code table refused " + std::to_string(kCodeTableTries) + " times; the held one stays");
        if (self->m_ui.m_onCodeTableFailed) self->m_ui.m_onCodeTableFailed(reason);
    });
}

void CLoginSession::SendCodeTableRequest(const ConnectionPtr& connection, CBuffer& buffer,
                                         bool again) {
    int64_t serial = CDataHead::NextSerial();
    auto download = std::make_shared<CCodeTableDownload>(Weak(), again);
    std::weak_ptr<Connection> weakConnection = connection;
    m_subscriber.RegisterReply(serial, OwnerTag(this),
                               [download, weakConnection](const CDataHead&, CBuffer& body) {
                                   return download->OnReply(weakConnection.lock(), body);
                               });
    StartRequest(buffer);
    // Sends the held table's checksum, or 0 without a callback, so the server can answer that the
    // table is current.
    wire::CodeTableRequest{uint16_t(m_tables.m_codeTableChecksum ? m_tables.m_codeTableChecksum() : 0)}
        .Encode(buffer);
    WriteRequest(connection, buffer, wire::kCodeTable, serial);
}

void CLoginSession::SendExRightsRequest(CBuffer& buffer, const ConnectionPtr& connection) {
    int64_t serial = CDataHead::NextSerial();
    // The version is read before the request so that the completion callback can tell whether the
    // reply changed it.
    auto version = m_tables.m_exRightsVersion ? m_tables.m_exRightsVersion()
                                              : std::pair<uint32_t, uint32_t>{0, 0};
    // Either the owner parses the replies itself (false keeps the registration for more) or a
    // built-in chunked download collects them.
    if (m_tables.m_exRightsReply) {
        std::weak_ptr<CLoginSession> weak = Weak();
        m_subscriber.RegisterReply(
            serial, OwnerTag(this), [weak, version](const CDataHead&, CBuffer& body) {
                auto self = weak.lock();
                if (!self) return true;
                if (!self->m_tables.m_exRightsReply(body)) return false;
                if (self->m_tables.m_onExRightsDone) {
                    auto now = self->m_tables.m_exRightsVersion ? self->m_tables.m_exRightsVersion()
                                                                : version;
                    // Passes true only when the version read after the reply differs from the one
                    // sent.
                    self->m_tables.m_onExRightsDone(now != version);
                }
                return true;
            });
    } else {
        auto download = std::make_shared<CExRightsDownload>(Weak());
        m_subscriber.RegisterReply(
            serial, OwnerTag(this),
            [download](const CDataHead&, CBuffer& body) { return download->OnReply(body); });
    }
    StartRequest(buffer);
    wire::ExRightsRequest{version.first, version.second}.Encode(buffer);
    WriteRequest(connection, buffer, wire::kExRights, serial);
}
