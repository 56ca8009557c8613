// tarnvale-fetch: fetches one file from an update server the way the launcher does,
// so that an operator can check the server before players depend on it.
//
//   tarnvale-fetch [-q] [-c] http://host[:port]/path LOCAL
//   tarnvale-fetch [-q] ftp://account:password@host[:port]/folder/file LOCAL
//
// HTTP goes through the launcher's download service; with -c it goes on where an
// earlier run stopped, as the launcher does for an archive. FTP logs in in passive mode,
// changes into the folder, looks the file up in the folder's listing and reads it
// in the launcher's 2048-byte chunks, checking that the listed size arrives.
#include "platform/FtpClient.h"
#include "platform/HttpDownload.h"
#include "platform/Names.h"
#include "tools/ToolSupport.h"
#include "update/PartialDownload.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tarnvale::platform;

namespace {

// Prints progress to standard error at most ten times a second.
class ConsoleProgress : public DownloadProgress {
  public:
    explicit ConsoleProgress(bool quiet) : m_quiet(quiet) {}
    bool OnDownloadProgress(std::uint64_t done, std::uint64_t total) override {
        const auto now = std::chrono::steady_clock::now();
        // Nothing until the first byte: a refused request (a 404 with its error
        // page's size announced) shows only its error.
        if (m_quiet || done == 0 ||
            (now - m_last < std::chrono::milliseconds(100) && done != total))
            return true;
        m_last = now;
        if (total)
            std::fprintf(stderr, "\r%llu / %llu bytes (%llu%%)",
                         static_cast<unsigned long long>(done),
                         static_cast<unsigned long long>(total),
                         static_cast<unsigned long long>(done * 100 / total));
        else
            std::fprintf(stderr, "\r%llu bytes", static_cast<unsigned long long>(done));
        m_printed = true;
        return true;
    }
    void OnDownloadResumed(std::uint64_t from, std::uint64_t total) override {
        if (!m_quiet)
            std::fprintf(stderr, "resuming at %llu of %llu bytes\n",
                         static_cast<unsigned long long>(from),
                         static_cast<unsigned long long>(total));
    }
    void OnNewCopy(const HttpValidator& copy) override {
        if (m_partial)
            m_partial->Record(copy);
    }
    // With -c: the partial whose record a new copy updates.
    void KeepIn(tarnvale::PartialDownload* partial) { m_partial = partial; }
    void Done() const {
        if (m_printed)
            std::fputc('\n', stderr);
    }

  private:
    bool m_quiet;
    bool m_printed = false;
    tarnvale::PartialDownload* m_partial = nullptr;
    std::chrono::steady_clock::time_point m_last{};
};

constexpr char kUsage[] =
    "usage: tarnvale-fetch [-q] [-c] http://host[:port]/path LOCAL\n"
    "       tarnvale-fetch [-q] ftp://account:password@host[:port]/folder/file LOCAL\n"
    "Fetches one file from an update server the way the launcher does.\n"
    "  -q      no progress on standard error\n"
    "  -c      HTTP: keep what arrived in LOCAL.~tvpart and go on from there next time\n"
    "  --help  show this help\n";

int Usage(const std::string& problem = std::string()) {
    return tarnvale::tools::PrintUsage(kUsage, false, "tarnvale-fetch", problem);
}

std::string PercentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

int FetchFtp(const std::string& url, const std::string& local, ConsoleProgress& progress) {
    // ftp://account:password@host[:port]/path
    std::string rest = url.substr(6);
    const std::size_t at = rest.rfind('@', rest.find('/'));
    if (at == std::string::npos)
        return Usage("an FTP URL names its account: ftp://account:password@host/...");
    const std::string credentials = rest.substr(0, at);
    rest = rest.substr(at + 1);
    const std::size_t colon = credentials.find(':');
    const std::string account = PercentDecode(credentials.substr(0, colon));
    const std::string password =
        colon == std::string::npos ? "" : PercentDecode(credentials.substr(colon + 1));
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos || slash + 1 >= rest.size())
        return Usage("the URL names no file");
    std::string host = rest.substr(0, slash);
    std::uint16_t port = 21;
    if (const std::size_t p = host.rfind(':'); p != std::string::npos) {
        const unsigned long value = std::strtoul(host.c_str() + p + 1, nullptr, 10);
        if (value == 0 || value > 65535)
            return Usage("the URL's port must be 1 to 65535");
        port = static_cast<std::uint16_t>(value);
        host.resize(p);
    }
    const std::string path = PercentDecode(rest.substr(slash + 1));
    const std::size_t last = path.rfind('/');
    const std::string folder = last == std::string::npos ? "" : path.substr(0, last);
    const std::string name = last == std::string::npos ? path : path.substr(last + 1);

    FtpClient ftp;
    auto fail = [&ftp](const char* what) {
        std::fprintf(stderr, "tarnvale-fetch: %s\n[Error Code : %d] %s\n", what, ftp.ErrorCode(),
                     ftp.ErrorText().c_str());
        return 1;
    };
    if (!ftp.OpenSession("PATCH_FTP_DOWNLOAD"))
        return fail("cannot open the internet session");
    if (!ftp.Connect(host.c_str(), port, account.c_str(), password.c_str()))
        return fail("cannot connect or log in");
    if (!folder.empty() && !ftp.SetRemoteDirectory(folder))
        return fail("no such folder on the server");
    std::vector<FtpEntry> entries;
    if (!ftp.ListDirectory("*.*", entries))
        return fail("cannot list the folder");
    const FtpEntry* found = nullptr;
    for (const FtpEntry& entry : entries)
        if (!entry.IsDirectory() && tarnvale::NamesEqual(entry.name, name))
            found = &entry;
    if (!found) {
        std::fprintf(stderr, "tarnvale-fetch: %s is not in the folder's listing\n", name.c_str());
        return 1;
    }
    if (!ftp.OpenFile(found->name, found->size))
        return fail("cannot open the file");
    const std::string temp = local + ".part";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "tarnvale-fetch: cannot create %s\n", temp.c_str());
        return 1;
    }
    char buffer[kFtpChunkSize];
    std::uint64_t total = 0;
    FtpRead result;
    std::size_t got = 0;
    bool written = true;
    while ((result = ftp.ReadFile(buffer, sizeof buffer, got)) == FtpRead::Data) {
        written = written && std::fwrite(buffer, 1, got, out) == got;
        total += got;
        progress.OnDownloadProgress(total, found->size);
    }
    written = std::fclose(out) == 0 && written;
    progress.Done();
    if (result != FtpRead::End || !written || std::rename(temp.c_str(), local.c_str()) != 0) {
        std::remove(temp.c_str());
        return written ? fail("the transfer failed") : 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (tarnvale::tools::WantsHelp(argc, argv))
        return tarnvale::tools::PrintUsage(kUsage, true);
    int arg = 1;
    bool quiet = false;
    bool resume = false;
    for (; arg < argc && (std::strcmp(argv[arg], "-q") == 0 || std::strcmp(argv[arg], "-c") == 0);
         ++arg)
        (argv[arg][1] == 'q' ? quiet : resume) = true;
    for (int i = arg; i < argc; ++i)
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            return Usage(std::string("unknown option ") + tarnvale::tools::Printable(argv[i]));
    if (argc - arg != 2)
        return Usage("needs a URL and a local file name");
    const std::string url = argv[arg];
    const std::string local = argv[arg + 1];
    ConsoleProgress progress(quiet);
    if (url.rfind("ftp://", 0) == 0)
        return FetchFtp(url, local, progress);
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        return Usage("the URL must start with http://, https:// or ftp://");
    DownloadError error;
    bool ok;
    if (resume) {
        tarnvale::PartialDownload partial(local, "fetch", 0);
        progress.KeepIn(&partial);
        ok = DownloadUrlResuming(url, partial.Path(), partial.Copy(), &progress, &error);
        if (!ok) {
            partial.Failed(error.code);
        } else if (!partial.Complete()) {
            error.text = "cannot put " + local + " in place";
            ok = false;
        }
    } else {
        ok = DownloadUrlToFile(url, local, &progress, &error);
    }
    progress.Done();
    if (!ok) {
        std::fprintf(stderr, "tarnvale-fetch: %s\n[Error Code : %ld]\n", error.text.c_str(),
                     error.code);
        return 1;
    }
    return 0;
}
