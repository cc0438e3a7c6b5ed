/*
 * Runs a Python HTTPS server as a child process with certificates made by openssl for the
 * occasion. The two sides talk through files in a scratch folder: the server finds its
 * certificates there, and its port and the requested paths are read back from it. start() must
 * succeed before the port means anything, and stop() ends the process before deleting the folder.
 */
#include "support/loopback_tls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

std::string readWholeFile(const std::string& path)
{
    // A missing file just leaves the stream failed, and the result is an empty string.
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool LoopbackTlsServer::start(const char* script, std::string& reason)
{
    // HTTP clients commonly obey these variables and would send loopback requests to a proxy. They
    // stay unset for the rest of the process.
    for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(proxy);
    scratch = std::make_unique<ScratchFolder>("morvax-tls");
    dir = scratch->path();
    if (dir.empty() || !makeCertificates()) {
        reason = "openssl failed";
        return false;
    }
    server = std::make_unique<iplug::ChildProcess>();
    if (!server->start({"python3", script, dir})) {
        reason = "python3 missing";
        return false;
    }
    // The port file is the sign that the server is up; 500 waits of 20 ms allow it about 10
    // seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir + "/port"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    portText = readWholeFile(dir + "/port");
    reason = portText.empty() ? "the server did not start" : "";
    return !portText.empty();
}

void LoopbackTlsServer::stop()
{
    if (server)
        server->terminate();
    server.reset();
    scratch.reset();
}

std::string LoopbackTlsServer::hits() const
{
    return readWholeFile(dir + "/hits");
}

bool LoopbackTlsServer::makeCertificates() const
{
    const std::string f = "'" + dir + "'";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // Joined by && so the first failing step fails the whole chain. The server certificate lists
    // its names in subjectAltName, which is where TLS clients look for the host.
    const std::string commands =
        "cd " + f + " && "
        "openssl req -x509" + key + " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Morvax Test CA' && "
        "openssl req -x509" + key + " -keyout other.key -out other.pem -days 2 -subj '/CN=Other CA' && "
        "openssl req" + key + " -keyout server.key -out server.csr -subj '/CN=localhost' && "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile ext.cnf -out server.pem";
    return std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) == 0;
}

void startSuiteServer(LoopbackTlsServer*& server, const char* script)
{
    // Stored before the assertion, which returns from this function on failure, so
    // stopSuiteServer() can still delete the object.
    server = new LoopbackTlsServer;
    std::string reason;
    ASSERT_TRUE(server->start(script, reason)) << reason;
}

void stopSuiteServer(LoopbackTlsServer*& server)
{
    server->stop();
    delete server;
    server = nullptr;
}
