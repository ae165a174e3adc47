#!/usr/bin/env bash
# How long the PC keeps reaching the previous owner of an address after another host took it
# (the neighbour cache). Needs root (network namespaces); touches nothing outside them.
# Run 1 is the measurement; later runs start from whatever the cache then holds.
set -u
L="$(cd "$(dirname "$0")/../../tests/lan" && pwd)/lan.sh"
export LAN_PREFIX=neigh- LAN_STATE_DIR=${TMPDIR:-/tmp}/neigh-lan-state
$L up 2 >/dev/null || exit 1
trap '$L down' EXIT
srv='import socket,sys
s=socket.socket(); s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1); s.bind(("10.123.50.201",7000)); s.listen(50)
while True:
  c,_=s.accept(); c.sendall(sys.argv[1].encode()); c.close()'
cli='import socket,time,sys
t0=time.time()
while True:
  s=socket.socket(); s.settimeout(1.0)
  try:
    s.connect(("10.123.50.201",7000)); who=s.recv(10).decode(); s.close()
    if who==sys.argv[1]: print("%.2f"%(time.time()-t0)); break
  except Exception as e: pass
  s.close(); time.sleep(0.2)
  if time.time()-t0>120: print("timeout"); break'
for run in 1 2 3; do
$L exec dev1 -- ip addr add 10.123.50.201/24 dev eth0
$L exec dev1 -- python3 -c "$srv" A & p1=$!
sleep 0.5
for i in 1 2 3 4 5; do $L exec pc -- python3 -c "import socket;s=socket.create_connection(('10.123.50.201',7000),2);print(s.recv(5))" >/dev/null; sleep 0.2; done
kill $p1; wait $p1 2>/dev/null
$L exec dev1 -- ip addr del 10.123.50.201/24 dev eth0
$L exec dev2 -- ip addr add 10.123.50.201/24 dev eth0
$L exec dev2 -- python3 -c "$srv" B & p2=$!
sleep 0.3
echo "run $run: $($L exec pc -- python3 -c "$cli" B) s; neigh: $($L exec pc -- ip neigh show 10.123.50.201)"
kill $p2; wait $p2 2>/dev/null
$L exec dev2 -- ip addr del 10.123.50.201/24 dev eth0
sleep 1
done
