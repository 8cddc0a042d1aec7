// The demo server over real HTTP on 127.0.0.1, read with the viewer's own
// client and parser, and its executable run as a child process.

#include "demoserver.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include "TXJSON.h"
#include "httpclient.h"

namespace {

const std::string kAdminSecret = "Authorization: Basic YWRtaW46c2VjcmV0";  // admin:secret

HttpClient::Result fetch(int port, const std::string& target,
                         std::vector<std::string> headers = {kAdminSecret}) {
    return HttpClient::get({"http://127.0.0.1:" + std::to_string(port) + target, headers, 60000});
}

QSize pictureSize(const HttpClient::Result& r) {
    return r.status == 200 && r.body ? QImage::fromData(*r.body, "JPG").size() : QSize();
}

std::unique_ptr<DemoServer> started(std::string u, std::string p, int delayMs = 0) {
    auto server = std::make_unique<DemoServer>(DemoServer::Options{"127.0.0.1", 0, u, p, delayMs});
    EXPECT_TRUE(server->start()) << server->errorString();
    return server;
}

tx::JsonArray parsedList(int port, const char* path) {
    const auto value = tx::TXJSON().objectWithString(fetch(port, path).body.value().toStdString());
    EXPECT_TRUE(value && value->isArray()) << path;
    return value && value->isArray() ? value->asArray() : tx::JsonArray();
}

TEST(DemoServer, ChecksCredentialsBeforeRouting) {
    // clang-format off
    const struct { const char *user, *password; std::vector<std::string> headers; long status; }
    cases[] = {
        {"admin", "secret", {"Authorization: Basic YWRtaW46c2VjcmV0"}, 200},
        {"admin", "secreT", {"Authorization: Basic YWRtaW46c2VjcmV0"}, 401},
        {"admin", "secret", {}, 401},
        // A password outside ASCII, as UTF-8 and then as Latin-1.
        {"admin", "p\xC3\xA4ssw\xC3\xB6rd", {"Authorization: Basic YWRtaW46cMOkc3N3w7ZyZA=="}, 200},
        {"admin", "p\xC3\xA4ssw\xC3\xB6rd", {"Authorization: Basic YWRtaW46cORzc3f2cmQ="}, 401},
        {"", "", {}, 200},  // neither user nor password: open
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.headers) + " " + c.user + ":" + c.password);
        const auto server = started(c.user, c.password);
        EXPECT_EQ(fetch(server->port(), "/cameras", c.headers).status, c.status);
        EXPECT_EQ(fetch(server->port(), "/nothing", c.headers).status, c.status == 200 ? 404 : 401);
    }
}

TEST(DemoServer, ListsDescribeServedCamerasAndTheirMicrophones) {
    const auto server = started("admin", "secret");
    const tx::JsonArray cameras = parsedList(server->port(), "/cameras");
    ASSERT_EQ(cameras.size(), 4u);
    std::set<std::string> cameraUris;
    int ptz = 0;
    for (const tx::JsonValue& camera : cameras) {
        for (const char* key : {"name", "uri", "image-uri", "video-uri"})
            ASSERT_TRUE(camera.findString(key)) << key;
        cameraUris.insert(*camera.findString("uri"));
        if (const tx::JsonValue* p = camera.find("ptz"))
            ptz += p->find("zoom") && p->find("zoom")->findString("relative-uri");
        // Every pattern draws at odd sizes too.
        const std::string image = *camera.findString("image-uri") + "?resolution=3x200";
        EXPECT_EQ(pictureSize(fetch(server->port(), image)), QSize(3, 200)) << image;
    }
    EXPECT_EQ(ptz, 1);

    std::set<std::string> heard;
    for (const tx::JsonValue& microphone : parsedList(server->port(), "/microphones")) {
        for (const char* key : {"name", "uri", "audio-uri", "camera-uri"})
            ASSERT_TRUE(microphone.findString(key)) << key;
        heard.insert(*microphone.findString("camera-uri"));
    }
    EXPECT_EQ(heard.size(), 3u);  // one camera has no microphone
    for (const std::string& uri : heard) EXPECT_TRUE(cameraUris.count(uri)) << uri;
}

TEST(DemoServer, PicturesAndUnknownPaths) {
    const auto server = started("admin", "secret");
    const int port = server->port();
    // clang-format off
    const struct { const char* target; QSize size; } sizes[] = {
        {"/cameras/1/image?resolution=320x240", {320, 240}},
        {"/cameras/1/image?resolution=5000x100", {4096, 100}},
        {"/cameras/1/image", {640, 480}},
        {"/cameras/1/image?resolution=abc", {640, 480}},
    };
    // clang-format on
    for (const auto& c : sizes) EXPECT_EQ(pictureSize(fetch(port, c.target)), c.size) << c.target;
    // A higher quality is a clearly larger picture.
    EXPECT_LT(fetch(port, "/cameras/0/image?quality=10").body->size() * 3 / 2,
              fetch(port, "/cameras/0/image?quality=95").body->size());
    for (const char* path : {"/", "/cameras/4/image", "/cameras/99999999999999999999/image"})
        EXPECT_EQ(fetch(port, path).status, 404) << path;
}

TEST(DemoServer, ExecutableAnnouncesServesAndStopsOnSigterm) {
    QProcess process;
    process.start(ZORVAN_DEMO_SERVER_BINARY,
                  {"--port", "0", "--password", "secret", "--cameras", "9"});
    while (!process.canReadLine()) ASSERT_TRUE(process.waitForReadyRead(60000));
    const QString line = QString::fromUtf8(process.readLine());
    const QString announce = "zorvan-demo-server listening on http://127.0.0.1:";
    ASSERT_TRUE(line.startsWith(announce)) << line.toStdString();
    EXPECT_EQ(parsedList(line.mid(announce.size()).toInt(), "/cameras").size(), 9u);

    process.terminate();  // SIGTERM
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(std::pair(process.exitStatus(), process.exitCode()),
              std::pair(QProcess::NormalExit, 0));
    EXPECT_TRUE(process.readAllStandardError().contains("GET /cameras 200 "));
}

}  // namespace
// With 64 cameras every picture request is answered side by side (each
// connection holds a worker: a pool of 32 would answer 32 at once), the
// delay holds the answers back but does not lose them, and a stop does not
// wait for a listener of the endless sound. A second server must not share
// the port (and so take some of the first one's requests).
TEST(DemoServer, SixtyFourAnsweredSideBySideAndAStopWhileSomeoneListens) {
    std::mutex lock;
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;  // start, end
    DemoServer::Options options{"127.0.0.1", 0, "admin", "secret", 3000};
    options.cameras = 64;
    DemoServer demo(options);  // after spans: stops first
    demo.setLogHook([&](const DemoServer::RequestLog& e) {
        const auto end = Clock::now();
        std::lock_guard l(lock);
        spans.emplace_back(end - e.elapsed, end);
    });
    ASSERT_TRUE(demo.start()) << demo.errorString();
    EXPECT_FALSE(DemoServer({"127.0.0.1", demo.port(), "admin", "secret", 0}).start());
    std::vector<std::thread> clients;
    for (int i = 0; i < 64; ++i)
        clients.emplace_back([&, i] {
            const std::string image = "/cameras/" + std::to_string(i) + "/image?resolution=4x3";
            EXPECT_EQ(pictureSize(fetch(demo.port(), image)), QSize(4, 3));
        });
    for (auto& c : clients) c.join();
    const auto logged = [&] {
        std::lock_guard l(lock);
        return spans.size();
    };
    // The last entries follow their answers.
    for (int i = 0; i < 1000 && logged() < 64; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard l(lock);
        ASSERT_EQ(spans.size(), 64u);
        long most = 0;
        for (const auto& [start, end] : spans)
            most = std::max(most, std::count_if(spans.begin(), spans.end(), [&](const auto& o) {
                                return o.first <= start && o.second > start;
                            }));
        EXPECT_GE(most, 56) << "all 64 but a few that a loaded machine starts late";
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(demo.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string request =
        "GET /microphones/1/audio.mp3 HTTP/1.1\r\nHost: x\r\n" + kAdminSecret + "\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    char buf[4096];
    ssize_t n = 0;
    for (size_t got = 0; got < 2000 && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got += n;
    ASSERT_GT(n, 0) << "the sound streams";
    QElapsedTimer t;
    t.start();
    demo.stop();
    EXPECT_LT(t.elapsed(), 5000);
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) continue;
    EXPECT_EQ(n, 0) << "the listener sees the stream end";
    ::close(fd);
}
