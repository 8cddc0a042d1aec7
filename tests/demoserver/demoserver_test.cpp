// SPDX-License-Identifier: GPL-3.0-or-later
// The demo server over real HTTP on 127.0.0.1, read with the viewer's own
// client and parser, and its executable run as a child process. The viewer's
// use of its lists and sound is the sound menu test's.

#include "demoserver.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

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
        DemoServer server({"127.0.0.1", 0, c.user, c.password, 0});
        ASSERT_TRUE(server.start()) << server.errorString();
        EXPECT_EQ(fetch(server.port(), "/cameras", c.headers).status, c.status);
        EXPECT_EQ(fetch(server.port(), "/nothing", c.headers).status, c.status == 200 ? 404 : 401);
    }
}

// The executable with --cameras 9: distinct cameras whose pictures come at
// the size asked for (the microphones' links are the sound menu test's);
// out of range counts are refused, and SIGTERM stops it.
TEST(DemoServer, ExecutableServesTheCamerasAskedForAtTheSizeAskedFor) {
    QProcess refused;
    refused.start(ZORVAN_DEMO_SERVER_BINARY, {"--port", "0", "--cameras", "65"});
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_NE(refused.exitCode(), 0) << "at most 64 cameras";

    QProcess process;
    process.start(ZORVAN_DEMO_SERVER_BINARY,
                  {"--port", "0", "--password", "secret", "--cameras", "9"});
    while (!process.canReadLine()) ASSERT_TRUE(process.waitForReadyRead(60000));
    const QString line = QString::fromUtf8(process.readLine());
    const QString announce = "zorvan-demo-server listening on http://127.0.0.1:";
    ASSERT_TRUE(line.startsWith(announce)) << line.toStdString();
    const int port = line.mid(announce.size()).toInt();
    const auto list = tx::TXJSON().objectWithString(fetch(port, "/cameras").body->toStdString());
    ASSERT_TRUE(list && list->isArray());
    const tx::JsonArray cameras = list->asArray();
    ASSERT_EQ(cameras.size(), 9u);
    std::set<std::string> distinct;  // names and links
    for (const tx::JsonValue& camera : cameras) {
        for (const char* key : {"name", "uri", "image-uri", "video-uri"})
            ASSERT_TRUE(camera.findString(key)) << key;
        distinct.insert({"name " + *camera.findString("name"), "uri " + *camera.findString("uri")});
        // Every pattern draws at odd sizes too.
        const std::string image = *camera.findString("image-uri") + "?resolution=3x200";
        EXPECT_EQ(pictureSize(fetch(port, image)), QSize(3, 200)) << image;
    }
    EXPECT_EQ(distinct.size(), 18u);
    // clang-format off
    const struct { const char* target; QSize size; } sizes[] = {
        {"/cameras/8/image?resolution=5000x100", {4096, 100}},
        {"/cameras/1/image", {640, 480}},
        {"/cameras/1/image?resolution=abc", {640, 480}},
        {"/cameras/9/image", {}},
        {"/cameras/99999999999999999999/image", {}},
        {"/", {}},
    };
    // clang-format on
    for (const auto& c : sizes) EXPECT_EQ(pictureSize(fetch(port, c.target)), c.size) << c.target;

    process.terminate();  // SIGTERM
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(std::pair(process.exitStatus(), process.exitCode()),
              std::pair(QProcess::NormalExit, 0));
    EXPECT_TRUE(process.readAllStandardError().contains("GET /cameras 200 "));
}

// A stop does not wait for a listener of the endless sound, and a second
// server must not share the port (and so take some of the first one's
// requests).
TEST(DemoServer, AStopWhileSomeoneListensAndNoSharedPort) {
    DemoServer demo({"127.0.0.1", 0, "admin", "secret", 0});
    ASSERT_TRUE(demo.start()) << demo.errorString();
    EXPECT_FALSE(DemoServer({"127.0.0.1", demo.port(), "admin", "secret", 0}).start());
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
    demo.stop();
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) continue;
    EXPECT_EQ(n, 0) << "the listener sees the stream end";
    ::close(fd);
}

}  // namespace
