// Why a double could not listen, in words that say what to do. The test build names fixed ports
// for the account service and the relay, and a bare EADDRINUSE names neither the port that is
// taken nor the way out.
export function listenError(error, port, double) {
  if (error?.code !== 'EADDRINUSE') return error;
  return new Error(
    `port ${port} on 127.0.0.1 is taken by another program, and the ${double} must listen there: the test build `
    + `(build-test/) is made against that address. Free the port (\`ss -ltnp 'sport = :${port}'\` names who `
    + 'holds it) and run again. scripts/test runs the end-to-end tests in a network namespace of their own '
    + 'where the machine allows it, and there nothing else holds their ports.',
    { cause: error },
  );
}
