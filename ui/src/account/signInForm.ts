// What the sign-in fields accept, checked before anything is sent.

export function normalizeEmail(typed: string): string {
  return typed.trim().toLowerCase();
}

// Something, one at sign, and a domain holding a dot with something on both sides of it.
const EMAIL = /^[^\s@]+@[^\s@]*[^\s@]\.[^\s@]+$/;

export const isValidEmail = (email: string) => EMAIL.test(email);

export const keepDigits = (typed: string) => typed.replace(/\D/g, "").slice(0, 6);

export const isValidCode = (code: string) => /^\d{6}$/.test(code.trim());
