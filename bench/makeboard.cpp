// makeboard: writes a synthetic board for callstat into a directory: callstat.cfg, a user list
// of U users, a roster, and a call log of C calls spread over D days that end on a given date.
// The same arguments and seed always give the same files.
//
//   makeboard DIR USERS CALLS DAYS [--seed N] [--end YYYY-MM-DD] [--empty-roster]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Usage() {
  std::fprintf(
      stderr,
      "usage: makeboard DIR USERS CALLS DAYS [--seed N] [--end YYYY-MM-DD] [--empty-roster]\n");
  std::exit(2);
}

// Exits with status 1 when the file cannot be opened, so callers use the result without a null
// test. Mode "wb" keeps the \r\n of the texts as written on any platform. The directory must exist
// already, since fopen does not make one.
FILE* Create(const std::string& dir, const char* name) {
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return f;
}

// The first name changes with every i and the last name every 16, so the pairs repeat after 16 *
// 12 = 192 users; the number at the end keeps the names distinct. For i = 17 the result is "MARY
// KELLER 17".
std::string UserName(long i) {
  static const char* const first[] = {"JOHN", "MARY",  "ED",    "LINDA", "BOB",   "CAROL",
                                      "DAVE", "ALICE", "FRANK", "GRACE", "HENRY", "IRIS",
                                      "JACK", "KAREN", "LEO",   "NINA"};
  static const char* const last[] = {"SMITH",  "KELLER", "NORTON", "PARK",   "WILEY", "DANVERS",
                                     "LISTER", "ZHANG",  "CASTLE", "HOPPER", "FORD",  "WEST"};
  return std::string(first[i % 16]) + " " + last[(i / 16) % 12] + " " + std::to_string(i);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) Usage();
  const std::string dir = argv[1];
  const long users = std::atol(argv[2]);
  const long calls = std::atol(argv[3]);
  const long days = std::atol(argv[4]);
  unsigned seed = 1;
  bool emptyRoster = false;
  std::time_t end = std::time(nullptr);
  for (int i = 5; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
      seed = static_cast<unsigned>(std::atol(argv[++i]));
    } else if (!std::strcmp(argv[i], "--end") && i + 1 < argc) {
      std::tm t{};
      if (std::sscanf(argv[++i], "%d-%d-%d", &t.tm_year, &t.tm_mon, &t.tm_mday) != 3) Usage();
      t.tm_year -= 1900;
      t.tm_mon -= 1;
      // Noon leaves room for the hour that a daylight-saving change adds or takes when whole days
      // of 86400 seconds are subtracted below, so the date still comes out right.
      t.tm_hour = 12;
      end = std::mktime(&t);
    } else if (!std::strcmp(argv[i], "--empty-roster")) {
      emptyRoster = true;
    } else {
      Usage();
    }
  }
  // atol gives 0 for text that is not a number, so such text is refused for USERS and DAYS. The
  // call loop also needs at least one user, as it takes a remainder by users.
  if (users < 1 || calls < 0 || days < 1) Usage();
  std::mt19937_64 random(seed);

  FILE* cfg = Create(dir, "callstat.cfg");
  std::fputs(
      "Benchmark "
      "Board\r\n(unused)\r\n(unused)\r\nusers.dat\r\ncalls.log\r\nhistory.asc\r\nhistory.ans\r\n"
      "(unused)\r\n",
      cfg);
  std::fclose(cfg);

  FILE* list = Create(dir, "users.dat");
  FILE* roster = Create(dir, "master.usr");
  std::fprintf(list, "WharfLINE/KQ user file, %ld records\r\n", users);
  static const char statuses[] = "*CSNV";
  for (long i = 0; i < users; ++i) {
    std::fprintf(list, "%05ld  010 %-48s Springfield\r\n", (i + 1) % 100000, UserName(i).c_str());
    // Most users already have a line; a few new ones come with every run.
    if (!emptyRoster && random() % 100 < 98) {
      if (random() % 4 == 0) {
        std::fprintf(roster, "%-48s\r\n", UserName(i).c_str());
      } else {
        std::fprintf(roster, "%-48s%c\r\n", UserName(i).c_str(), statuses[random() % 5]);
      }
    }
  }
  std::fclose(list);
  std::fclose(roster);

  FILE* log = Create(dir, "calls.log");
  std::vector<char> buffer(1 << 20);
  // The buffer has to be set before the first write and must live until the fclose below, which
  // flushes it.
  std::setvbuf(log, buffer.data(), _IOFBF, buffer.size());
  for (long c = 0; c < calls; ++c) {
    // With 10 calls over 3 days, c = 0 to 3 fall on day 0, 4 to 6 on day 1 and 7 to 9 on day 2. As
    // c stays below calls, day stays below days.
    const long day = c * days / (calls == 0 ? 1 : calls);  // calls in date order
    const std::time_t when = end - static_cast<std::time_t>(days - 1 - day) * 86400;
    std::tm t{};
    localtime_r(&when, &t);
    char date[32];
    std::strftime(date, sizeof date, "%a %d %b %Y", &t);
    // The logon is at 22:59 at the latest (minute 1379) and the logoff 1 to 59 minutes after it,
    // at 23:58 at the latest, so no call runs past midnight.
    const int on = static_cast<int>(random() % (23 * 60));
    const int off = on + 1 + static_cast<int>(random() % 59);
    const int onH = on / 60, onM = on % 60, offH = off / 60 % 24, offM = off % 60;
    const long who = static_cast<long>(random() % static_cast<unsigned long>(users));
    std::fprintf(log, "----------- %s ----------------------\r\n", date);
    std::fprintf(log, "  %02d:%02d:00 Connect 14400/ARQ/V42BIS\r\n", onH, onM);
    std::fprintf(log, "  %02d:%02d:40  Successful logon as \"%s\"\r\n", onH, onM,
                 UserName(who).c_str());
    std::fprintf(log, "  %02d:%02d:10  Read messages in Main Board\r\n", onH, onM);
    std::fprintf(log, "  %02d:%02d:30  %s\r\n", offH, offM,
                 random() % 10 == 0 ? "Dropped line: NO CARRIER" : "Logoff by user: LOG OFF");
  }
  std::fclose(log);
  return 0;
}
