// The servers of play online for the browser tests, started by the test on free loopback ports
// and stopped with it: the rendezvous (Debian's mosquitto, with its WebSocket listener and the
// room's access rule) and the relay (Debian's coturn, with time-limited credentials).
import { spawn } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { chmod, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer, Socket } from 'node:net';
import { createSocket } from 'node:dgram';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// A port free on 127.0.0.1 for both TCP and UDP.
async function freePort() {
  for (;;) {
    const port = await new Promise((resolve, reject) => {
      const server = createServer();
      server.once('error', reject);
      server.listen(0, '127.0.0.1', () => {
        const { port: chosen } = server.address();
        server.close(() => resolve(chosen));
      });
    });
    const udpFree = await new Promise((resolve) => {
      const socket = createSocket('udp4');
      socket.once('error', () => resolve(false));
      socket.bind(port, '127.0.0.1', () => socket.close(() => resolve(true)));
    });
    if (udpFree) return port;
  }
}

// Resolves once `port` on 127.0.0.1 takes TCP connections; rejects after `ms` or when the
// process ends first.
async function listening(port, child, name, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`${name} ended: ${child.output}`);
    const open = await new Promise((resolve) => {
      const socket = new Socket();
      socket.once('error', () => resolve(false));
      socket.connect(port, '127.0.0.1', () => {
        socket.destroy();
        resolve(true);
      });
    });
    if (open) return;
    if (Date.now() > end) throw new Error(`${name} is not listening on ${port}: ${child.output}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

function start(command, args) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  child.output = '';
  child.stdout.on('data', (data) => { child.output += data; });
  child.stderr.on('data', (data) => { child.output += data; });
  return child;
}

// Starts both; resolves to { rendezvous: 'ws://127.0.0.1:P', relay(): 'turn://...', stop() }.
export async function startServers() {
  const folder = await mkdtemp(join(tmpdir(), 'velmora-online-'));
  // Started as root, mosquitto goes on as its own user, which must read its files.
  await chmod(folder, 0o755);
  const mqttPort = await freePort();
  const tcpPort = await freePort();
  const turnPort = await freePort();
  const secret = 'velmora-test-secret';
  await writeFile(join(folder, 'velmora.acl'), 'pattern readwrite velmora/room/%u/#\n');
  // In a user namespace of the test's own (in_own_network.sh) "root" cannot become another
  // user: mosquitto then stays the namespace's root.
  const uidMap = (await readFile('/proc/self/uid_map', 'utf8')).trim().split(/\s+/);
  const ownNamespace = uidMap.join(' ') !== '0 0 4294967295';
  await writeFile(join(folder, 'mosquitto.conf'), [
    ...(ownNamespace ? ['user root'] : []),
    'per_listener_settings false',
    'allow_anonymous true',
    `acl_file ${join(folder, 'velmora.acl')}`,
    'persistence false',
    'log_dest stderr',
    'log_type error',
    'log_type warning',
    // The desktop's listener; mosquitto also will not start on WebSocket listeners alone.
    `listener ${tcpPort} 127.0.0.1`,
    `listener ${mqttPort} 127.0.0.1`,
    'protocol websockets',
    '',
  ].join('\n'));
  const mosquitto = start('mosquitto', ['-c', join(folder, 'mosquitto.conf')]);
  const coturn = start('turnserver', [
    '-n', '--listening-ip=127.0.0.1', '--relay-ip=127.0.0.1', `--listening-port=${turnPort}`,
    '--min-port=49152', '--max-port=65535', '--use-auth-secret',
    `--static-auth-secret=${secret}`, '--realm=velmora', '--no-tls', '--no-dtls', '--no-cli',
    '--fingerprint', '--allow-loopback-peers', '--log-file=stdout', '--simple-log',
    `--pidfile=${join(folder, 'turnserver.pid')}`, `--userdb=${join(folder, 'turndb')}`,
  ]);
  const stop = async () => {
    for (const child of [mosquitto, coturn]) {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((resolve) => child.once('exit', resolve));
      }
    }
    await rm(folder, { recursive: true, force: true });
  };
  try {
    await listening(mqttPort, mosquitto, 'mosquitto');
    await listening(turnPort, coturn, 'turnserver');
  } catch (error) {
    await stop();
    throw error;
  }
  return {
    rendezvous: `ws://127.0.0.1:${mqttPort}`,
    desktopRendezvous: `mqtt://127.0.0.1:${tcpPort}`,
    // The relay with fresh credentials as coturn's shared secret makes them: a user name that
    // carries when it expires, and its HMAC-SHA1 under the secret.
    relay: () => {
      const user = `${Math.floor(Date.now() / 1000) + 3600}:velmora`;
      const pass = createHmac('sha1', secret).update(user).digest('base64');
      return `turn://${encodeURIComponent(user)}:${encodeURIComponent(pass)}@127.0.0.1:${turnPort}`;
    },
    logs: () => ({ mosquitto: mosquitto.output, coturn: coturn.output }),
    stop,
  };
}
