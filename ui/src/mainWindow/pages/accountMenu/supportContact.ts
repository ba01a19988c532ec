// Where users write when the contact page cannot be opened in their browser.
export const SUPPORT_EMAIL = "support@zarnvoice.com";
