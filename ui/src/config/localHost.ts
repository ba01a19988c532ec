// Whether a URL host names this machine: production builds must not talk to one.
const LOOPBACK_V4 = /^127(\.\d{1,3}){3}$/;
const MAPPED_V4 = /^::ffff:([0-9a-f]{1,4}):([0-9a-f]{1,4})$/;

export function isLocalHost(host: string): boolean {
  let name = host.toLowerCase();
  if (name.startsWith("[") && name.endsWith("]")) name = name.slice(1, -1);
  name = name.replace(/\.+$/, "");

  if (name === "localhost" || name.endsWith(".localhost")) return true;
  if (name === "0.0.0.0" || name === "::" || name === "::1") return true;
  if (LOOPBACK_V4.test(name)) return true;

  // An IPv4-mapped IPv6 address as URL parsers print it: 127.x.y.z is 7f00..7fff in the
  // first group, 0.0.0.0 is both groups zero.
  const mapped = MAPPED_V4.exec(name);
  if (mapped) {
    const high = Number.parseInt(mapped[1] ?? "", 16);
    const low = Number.parseInt(mapped[2] ?? "", 16);
    return (high >= 0x7f00 && high <= 0x7fff) || (high === 0 && low === 0);
  }
  return false;
}
