import { useEffect, useRef } from "react";

// True while the component is shown: answers arriving after the page closed change nothing.
export function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
