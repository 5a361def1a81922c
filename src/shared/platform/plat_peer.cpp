/*
 * Finds the process at the far end of a local IPv4 TCP connection by way of /proc.
 * plat_socket_peer_pid reads both ends of fd, looks up the inode of the socket that has those ends
 * swapped, then searches the descriptor links of processes for that inode. Its own process is
 * tried first, then the numeric entries of /proc until one holds the socket. When a lookup fails
 * or nobody matches, the answer is -1.
 */
#include "shared/platform/plat_peer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The address stays in network order while the port is turned to host order, since the table
// comparison needs exactly these forms.
bool endpoint(int fd, bool peer, uint32_t *address, uint16_t *port) {
  sockaddr_in addr;
  socklen_t length = sizeof addr;
  int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &length)
                : getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length);
  if (rc != 0 || addr.sin_family != AF_INET) return false;
  *address = addr.sin_addr.s_addr;  // as the kernel's table prints it
  *port = ntohs(addr.sin_port);
  return true;
}

// The inode of the socket whose local end is (local, local_port) and whose
// remote end is (remote, remote_port), from the kernel's TCP table.
unsigned long findSocketInode(uint32_t local, uint16_t local_port, uint32_t remote, uint16_t remote_port) {
  FILE *table = fopen("/proc/net/tcp", "r");
  if (!table) return 0;
  char line[512];
  unsigned long found = 0;
  if (!fgets(line, sizeof line, table)) line[0] = '\0';  // the heading
  while (!found && fgets(line, sizeof line, table)) {
    unsigned int l_addr, l_port, r_addr, r_port, state, uid;
    unsigned long inode;
    if (sscanf(line, " %*d: %8X:%4X %8X:%4X %X %*X:%*X %*X:%*X %*X %u %*d %lu", &l_addr, &l_port, &r_addr, &r_port,
               &state, &uid, &inode) != 7)
      continue;
    if (l_addr == local && l_port == local_port && r_addr == remote && r_port == remote_port) found = inode;
  }
  fclose(table);
  return found;
}

// A descriptor directory that cannot be opened, as when the process has just ended, counts as not
// holding the socket.
bool processHoldsSocket(const char *pid_text, const std::string &wanted) {
  std::string dir = std::string("/proc/") + pid_text + "/fd";
  DIR *fds = opendir(dir.c_str());
  if (!fds) return false;
  bool holds = false;
  char target[64];
  while (!holds) {
    dirent *entry = readdir(fds);
    if (!entry) break;
    if (entry->d_name[0] == '.') continue;
    std::string link = dir + "/" + entry->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    // readlink writes no terminator; the byte kept back in its size argument leaves room for this
    // one.
    target[n] = '\0';
    holds = wanted == target;
  }
  closedir(fds);
  return holds;
}

}  // namespace

int plat_socket_peer_pid(int fd) {
  uint32_t local, remote;
  uint16_t local_port, remote_port;
  if (!endpoint(fd, false, &local, &local_port) || !endpoint(fd, true, &remote, &remote_port)) return -1;
  // The peer's socket has the two ends the other way round.
  unsigned long inode = findSocketInode(remote, remote_port, local, local_port);
  if (inode == 0) return -1;
  std::string wanted = "socket:[" + std::to_string(inode) + "]";
  char own[16];
  snprintf(own, sizeof own, "%d", static_cast<int>(getpid()));
  if (processHoldsSocket(own, wanted)) return static_cast<int>(getpid());
  DIR *proc = opendir("/proc");
  if (!proc) return -1;
  int pid = -1;
  while (pid < 0) {
    dirent *entry = readdir(proc);
    if (!entry) break;
    char *end = nullptr;
    long candidate = strtol(entry->d_name, &end, 10);
    // Only a name that is wholly a positive number is a process; "self" leaves end at its first
    // letter and is passed over.
    if (!end || *end || candidate <= 0) continue;
    if (processHoldsSocket(entry->d_name, wanted)) pid = static_cast<int>(candidate);
  }
  closedir(proc);
  return pid;
}
