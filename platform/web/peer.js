// The connection to the other player once the room has paired them: a WebRTC peer connection
// with the game's two data channels, as the desktop game makes it, so that any page meets any
// desktop. Both sides make both channels themselves (negotiated, by number):
//   0 "velmora-reliable": in order and never lost (the handshake, the fingerprints, goodbye);
//   1 "velmora-keys": unordered and never resent (the keys and their acknowledgements).
// Each message on them is one of the game's packets. The only ICE server is the relay, when
// one is given; without it the two find each other on their own network only.
'use strict';

(function (root) {
  const kOpenMs = 20000;  // how long the channels may take to open after the welcome

  // The ICE servers of a relay URL, turn://USER:PASS@HOST[:PORT] (USER and PASS percent-encoded),
  // or null when the text is not one. No relay: no servers.
  function iceServers(relay) {
    if (!relay) return [];
    const parts = /^turn:\/\/([^:@/]*):([^@/]*)@(\[[0-9a-fA-F:.]+\]|[^:@/[\]]+)(?::(\d{1,5}))?\/?$/
      .exec(relay.trim());
    if (!parts) return null;
    let username;
    let credential;
    try {
      username = decodeURIComponent(parts[1]);
      credential = decodeURIComponent(parts[2]);
    } catch {
      return null;
    }
    const address = `${parts[3]}:${parts[4] || 3478}`;
    return [{ urls: [`turn:${address}?transport=udp`, `turn:${address}?transport=tcp`],
              username, credential }];
  }

  // How the packets go, from the candidate pair in use: 'host' (straight between the machines'
  // own addresses), 'srflx' (through the routers' outside addresses) or 'relay' (through the
  // relay); null before there is a pair. `local` and `remote` are the pair's candidate types,
  // `remoteAddress` the other side's address as this side sees it ('' when the browser keeps
  // it back), `remoteCandidates` the candidate lines the other side sent. A browser names its
  // own addresses by .local names, so its checks show its own address as peer-reflexive on
  // the other side; an address the other side named none of is then its own, not a router's.
  function pathOf(local, remote, remoteAddress, remoteCandidates) {
    if (local === 'relay' || remote === 'relay') return 'relay';
    if (local === 'srflx' || local === 'prflx') return 'srflx';
    if (remote === 'prflx') {
      let hidden = false;
      let named = false;
      for (const line of remoteCandidates) {
        const address = line.trim().split(/\s+/)[4] || '';  // the fifth word: the address
        if (address.length > 6 && address.endsWith('.local')) hidden = true;
        if (remoteAddress && address === remoteAddress) named = true;
      }
      return hidden && !named && local === 'host' ? 'host' : 'srflx';
    }
    // A side's own candidate behind a router is its host candidate, the base it sends from.
    if (remote === 'srflx') return 'srflx';
    return local ? 'host' : null;
  }

  // The words the game says the path in, on the desktop as in the page.
  const kPathWords = {
    host: 'straight between the machines',
    srflx: 'through the routers\' outside addresses',
    relay: 'through the relay',
  };

  // One side of the connection. `send(message)` passes a set-up message (offer, answer,
  // candidate) to the other player through the room; signal(message) takes theirs.
  class Peer {
    constructor({ isHost, relay, relayOnly = false, send }) {
      this.isHost = isHost;
      this.send = send;
      this.pending = [];  // candidates that came before the other's description
      this.remoteCandidates = [];  // every candidate line the other side sent
      this.described = false;
      this.pc = new RTCPeerConnection({ iceServers: iceServers(relay) || [],
                                        iceTransportPolicy: relayOnly ? 'relay' : 'all' });
      this.reliable = this.pc.createDataChannel('velmora-reliable',
                                                { negotiated: true, id: 0, ordered: true });
      this.keys = this.pc.createDataChannel('velmora-keys', { negotiated: true, id: 1,
                                                              ordered: false, maxRetransmits: 0 });
      for (const channel of [this.reliable, this.keys]) channel.binaryType = 'arraybuffer';
      this.pc.addEventListener('icecandidate', (event) => {
        const candidate = event.candidate;
        this.send({ type: 'candidate', candidate: candidate ? candidate.candidate : '',
                    mline: candidate && candidate.sdpMLineIndex !== null ? candidate.sdpMLineIndex : 0 });
      });
      // Resolves once both channels are open; rejects with why not.
      this.opened = new Promise((resolve, reject) => {
        const timer = setTimeout(() => fail(`no connection in ${kOpenMs / 1000} seconds`), kOpenMs);
        const fail = (why) => {
          clearTimeout(timer);
          reject(new Error(why));
        };
        const check = () => {
          if (this.reliable.readyState === 'open' && this.keys.readyState === 'open') {
            clearTimeout(timer);
            resolve();
          }
        };
        this.reliable.addEventListener('open', check);
        this.keys.addEventListener('open', check);
        this.pc.addEventListener('connectionstatechange', () => {
          if (this.pc.connectionState === 'failed') fail('the connection failed');
        });
      });
    }

    // The host offers once the guest is welcomed.
    async offer() {
      await this.pc.setLocalDescription(await this.pc.createOffer());
      this.send({ type: 'offer', sdp: this.pc.localDescription.sdp });
    }

    // A set-up message of the other player's.
    async signal(message) {
      if (message.type === 'offer' && !this.isHost) {
        await this.pc.setRemoteDescription({ type: 'offer', sdp: message.sdp });
        await this.described_();
        await this.pc.setLocalDescription(await this.pc.createAnswer());
        this.send({ type: 'answer', sdp: this.pc.localDescription.sdp });
      } else if (message.type === 'answer' && this.isHost) {
        await this.pc.setRemoteDescription({ type: 'answer', sdp: message.sdp });
        await this.described_();
      } else if (message.type === 'candidate') {
        if (message.candidate) this.remoteCandidates.push(message.candidate);
        if (this.described) await this.addCandidate(message);
        else this.pending.push(message);
      }
    }

    async described_() {
      this.described = true;
      for (const message of this.pending.splice(0)) await this.addCandidate(message);
    }

    // An empty candidate is the end of the other's candidates.
    async addCandidate(message) {
      try {
        await this.pc.addIceCandidate({ candidate: message.candidate, sdpMLineIndex: message.mline });
      } catch (error) {
        console.warn(`Velmora: a candidate of the other player's was refused: ${error.message}`);
      }
    }

    // The candidates of the pair in use, this side's and the other's, as the browser's
    // statistics give them: { local, remote } (null before there is a pair).
    async selectedPair() {
      const stats = await this.pc.getStats();
      let pair = null;
      stats.forEach((report) => {
        if (report.type === 'transport' && report.selectedCandidatePairId) {
          pair = stats.get(report.selectedCandidatePairId);
        }
      });
      if (!pair) return { local: null, remote: null };
      return { local: stats.get(pair.localCandidateId) || null,
               remote: stats.get(pair.remoteCandidateId) || null };
    }

    // The kind of the candidate pair in use ('host', 'srflx', 'prflx', 'relay'), on this side.
    async route() {
      const { local } = await this.selectedPair();
      return local ? local.candidateType : null;
    }

    // The way the packets go, in the desktop's words ("through the relay"...), with the pair's
    // candidate types: { words, kind, local, remote }; words and kind null before a pair.
    async path() {
      const { local, remote } = await this.selectedPair();
      const kind = pathOf(local ? local.candidateType : '', remote ? remote.candidateType : '',
                          (remote && (remote.address || remote.ip)) || '', this.remoteCandidates);
      return { words: kind ? kPathWords[kind] : null, kind,
               local: local ? local.candidateType : null,
               remote: remote ? remote.candidateType : null };
    }

    close() {
      this.pc.close();
    }
  }

  const api = { iceServers, pathOf, kPathWords, Peer };
  if (typeof module !== 'undefined') module.exports = api;
  else root.VelmoraPeer = api;
})(typeof window !== 'undefined' ? window : globalThis);
