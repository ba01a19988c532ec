// The three clients of the account service: the signed-in one that everything uses, an
// anonymous one for the onboarding demo, and one that revokes a token after sign-out.
import { accountBaseUrl } from "./accountConfig";
import { type AccountClient, createAccountClient, DesktopUpdateRequiredError } from "./client";
import { getClientInfoHeader } from "./clientInfo";
import { sessionTokenSource } from "./sessionStore";
import { notifyDesktopUpdateRequired } from "./updateRequired";

const clientInfoHeaders = async () => ({ "Client-Info": await getClientInfoHeader() });

export const mainClient: AccountClient = createAccountClient({
  baseUrl: accountBaseUrl(),
  tokenSource: sessionTokenSource,
  defaultHeaders: clientInfoHeaders,
  onResponseError: (error) => {
    if (error instanceof DesktopUpdateRequiredError) notifyDesktopUpdateRequired(error);
  },
});

export const anonymousClient: AccountClient = createAccountClient({
  baseUrl: accountBaseUrl(),
  defaultHeaders: clientInfoHeaders,
  sendContext: false,
});

export function createRevocationClient(token: string): AccountClient {
  const fixed = async () => token;
  return createAccountClient({
    baseUrl: accountBaseUrl(),
    tokenSource: { read: fixed, replace: async () => undefined, clear: async () => undefined },
    defaultHeaders: clientInfoHeaders,
    sendContext: false,
  });
}
